/*
 * Checks number conversion, blank texts and the console's field and statement rules. The
 * conversion tests compare return values; the console tests send standard error to a temporary
 * file through ConsoleCapture and read back what was shown. The statement buffer is shared by the
 * whole process, so each console test closes its statement before it ends.
 */
#include "front/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace {

int32_t Convert(const std::string& text) {
  return ToNumberOrZero(text.data(), static_cast<int>(text.size()));
}

TEST(ToNumberOrZero, AcceptsOnlyWholeNumbers) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // The decimal limit applies before the sign, so "-2147483648" gives 0 although int32_t could
  // hold it. Hexadecimal digits set a bit pattern that the sign then negates: "-$FFFFFFFF" is 0 -
  // 0xFFFFFFFF, which is 1.
  const Case cases[] = {
      {"", 0},
      {"   ", 0},
      {"05", 5},
      {"5", 5},
      {" 5", 5},
      {"   42", 42},
      {"5 ", 0},
      {"\t5", 0},
      {"+7", 7},
      {"-1", -1},
      {"$1F", 31},
      {"$1f", 31},
      {"$C", 12},
      {"-$10", -16},
      {"+$10", 16},
      {"$", 0},
      {"-", 0},
      {"+", 0},
      {"$G", 0},
      {"- 5", 0},
      {"+-5", 0},
      {"--5", 0},
      {"5-", 0},
      {"1,2", 0},
      {"0x10", 0},
      {"\x82\x54", 0},
      {"2147483647", 2147483647},
      {"2147483648", 0},
      {"-2147483647", -2147483647},
      {"-2147483648", 0},
      {"00000000000000000000000000000012", 12},
      {"$80000000", INT32_MIN},
      {"$FFFFFFFF", -1},
      {"$7fffffff", INT32_MAX},
      {"$000000001", 1},
      {"$100000000", 0},
      {"-$FFFFFFFF", 1},
      {"$-1", 0},
      {"$ 1", 0},
      {"99999999999", 0},
      {"12$", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.text), c.value) << '"' << c.text << '"';
}

TEST(ToNumberOrZero, CallersKeepTheLowBits) {
  EXPECT_EQ(static_cast<uint8_t>(Convert("-1")), 255);
  // 65537 is 0x10001, so the cast to 16 bits below leaves 1.
  EXPECT_EQ(static_cast<int16_t>(Convert("-1")), -1);
  EXPECT_EQ(static_cast<int16_t>(Convert("65537")), 1);
}

TEST(BlankText, CapsAt255AndIsEmptyBelowOne) {
  const struct {
    int16_t n;
    int length;
  } cases[] = {{60, 60}, {255, 255}, {300, 255}, {1, 1}, {0, 0}, {-3, 0}};
  for (const auto& c : cases) {
    const Text text = BlankText(c.n);
    ASSERT_EQ(text.length, c.length) << c.n;
    EXPECT_EQ(std::string(text.bytes, text.length),
              std::string(static_cast<size_t>(c.length), ' '));
  }
}

// Collects what the console shows. Without StartPlatform the console is standard error, and the
// test locale counts as UTF-8.
class ConsoleCapture {
 public:
  ConsoleCapture() {
    // Anything buffered earlier must go to the real standard error, not into the file.
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    file_ = tmpfile();
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~ConsoleCapture() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    fclose(file_);
  }
  std::string Shown() {
    std::string bytes;
    // The descriptor made by dup2 shares its offset with file_. Reading on to the end puts that
    // offset back behind the last byte, so output after a call to Shown is appended.
    rewind(file_);
    for (int c; (c = fgetc(file_)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
  }

 private:
  int saved_;
  FILE* file_;
};

TEST(FieldRule, FillsOnTheLeftAndNeverCuts) {
  ConsoleCapture console;
  WriteInteger(5, 2);
  WriteChar('|', 0);
  WriteInteger(12, 2);
  WriteChar('|', 0);
  WriteInteger(-5, 4);
  WriteChar('|', 0);
  WriteInteger(12345, 4);
  WriteChar('|', 0);
  WriteInteger(-123, 2);
  WriteChar('|', 0);
  WriteInteger(0, 0);
  WriteChar('|', 0);
  WriteInteger(INT32_MIN, 0);
  WriteChar('|', 0);
  // A negative width acts like 0: no fill and no cut.
  WriteInteger(7, -3);
  WriteChar('|', 0);
  WriteText("ab", 2, 5);
  WriteChar('|', 0);
  WriteText("abc", 3, 0);
  WriteChar('|', 0);
  WriteText("\x95\xB6\x8E\x9A", 4, 4);  // two full-width characters: four bytes, no fill
  // The width of 3 puts two spaces before this bar; they are not fill of the text before it.
  WriteChar('|', 3);
  WriteChar('x', 1);
  WriteChar('y', -1);
  EndLine();
  EXPECT_EQ(console.Shown(),
            " 5|12|  -5|12345|-123|0|-2147483648|7|   ab|abc|\u6587\u5B57  |xy\r\n");
}

TEST(Console, NothingShowsBeforeTheStatementCloses) {
  ConsoleCapture console;
  WriteText("question ", 9, 0);
  EXPECT_EQ(console.Shown(), "");
  FlushConsole();
  EXPECT_EQ(console.Shown(), "question ");
}

TEST(Console, LongStatementsAreShownWhole) {
  ConsoleCapture console;
  const std::string long_text(700, 'x');
  // Ten spaces, 700 bytes and CR LF make 712 bytes, which pass through the 256-byte buffer as 256,
  // 256 and 200.
  WriteText(long_text.data(), static_cast<int>(long_text.size()), 710);
  EndLine();
  EXPECT_EQ(console.Shown(), std::string(10, ' ') + long_text + "\r\n");
}

}  // namespace
