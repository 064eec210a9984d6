#include "services/console.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/stderr_capture.h"

namespace {

// Collects what the console shows. Without StartPlatform the console is standard error, here a
// file: a POSIX build converts for the test locale, which counts as UTF-8, and a Windows build
// passes the CP932 bytes as they are.
#ifdef _WIN32
const std::string kTwoFullWidth = "\x95\xB6\x8E\x9A";
constexpr bool kShowsCp932 = true;
#else
const std::string kTwoFullWidth = "\u6587\u5B57";
constexpr bool kShowsCp932 = false;
#endif

using ConsoleCapture = kalvet_test::StandardErrorCapture;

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
  WriteInteger(7, -3);
  WriteChar('|', 0);
  WriteText("ab", 2, 5);
  WriteChar('|', 0);
  WriteText("abc", 3, 0);
  WriteChar('|', 0);
  WriteText("\x95\xB6\x8E\x9A", 4, 4);  // two full-width characters: four bytes, no fill
  WriteChar('|', 3);
  WriteChar('x', 1);
  WriteChar('y', -1);
  EndLine();
  EXPECT_EQ(console.Written(),
            " 5|12|  -5|12345|-123|0|-2147483648|7|   ab|abc|" + kTwoFullWidth + "  |xy\r\n");
}

TEST(Console, NothingShowsBeforeTheStatementCloses) {
  ConsoleCapture console;
  WriteText("question ", 9, 0);
  EXPECT_EQ(console.Written(), "");
  FlushConsole();
  EXPECT_EQ(console.Written(), "question ");
}

TEST(Console, LongStatementsAreShownWhole) {
  ConsoleCapture console;
  const std::string long_text(700, 'x');
  WriteText(long_text.data(), static_cast<int>(long_text.size()), 710);
  EndLine();
  EXPECT_EQ(console.Written(), std::string(10, ' ') + long_text + "\r\n");
}

// The text of a note is shown with each control byte as U+FFFD (the test locale counts as UTF-8);
// a lead byte before one is a lone lead byte. The program's own bytes around it pass as they are.
TEST(Console, NoteTextShowsNoControlByte) {
  // As a UTF-8 terminal shows them, and as CP932 bytes, where a control byte is "?".
  const struct {
    std::string note;
    std::string shown;
    std::string shown_cp932;
  } cases[] = {
      {"\x1b[2J\x1b]0;title\x07", "\uFFFD[2J\uFFFD]0;title\uFFFD", "?[2J?]0;title?"},
      {"a\rb\nc\td", "a\uFFFDb\uFFFDc\uFFFDd", "a?b?c?d"},
      {std::string("\x7f\x00x\x1f", 4), "\uFFFD\uFFFDx\uFFFD", "??x?"},
      {"\x95\x1b[m", "\uFFFD\uFFFD[m", "\x95?[m"},
      {"\x95\x7f", "\uFFFD\uFFFD", "\x95?"},  // DEL is no trail byte either
      {"\x95\xb6\x81\x40 ~", "\u6587\u3000 ~", "\x95\xb6\x81\x40 ~"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.note);
    ConsoleCapture console;
    WriteText("\x1b", 1, 0);
    WriteNoteText(c.note.data(), static_cast<int>(c.note.size()));
    WriteChar('\a', 0);
    EndLine();
    EXPECT_EQ(console.Written(), "\x1b" + (kShowsCp932 ? c.shown_cp932 : c.shown) + "\a\r\n");
  }
}

// A note is note text however the statement reaches the screen: in parts when it is long, and
// only within its own statement.
TEST(Console, NoteTextKeepsItsPlaceInTheStatement) {
  ConsoleCapture console;
  const std::string start(250, 'x');
  const std::string tabs(20, '\t');
  WriteText(start.data(), static_cast<int>(start.size()), 0);
  WriteNoteText(tabs.data(), static_cast<int>(tabs.size()));
  EndLine();
  WriteText("\t", 1, 0);
  EndLine();
  std::string replaced;
  for (size_t i = 0; i < tabs.size(); ++i) replaced += kShowsCp932 ? "?" : "\uFFFD";
  EXPECT_EQ(console.Written(), start + replaced + "\r\n\t\r\n");
}

}  // namespace
