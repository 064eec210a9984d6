// What the Windows console shows of CP932 bytes, which UTF-16 text has a CP932 form, how text in a
// code page reaches a console in pieces, and conversions by name.
#include "platform/charset-win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/cp932.h"

namespace {

std::wstring Shown(const std::string& bytes) {
  std::wstring shown(bytes.size(), L'\0');
  shown.resize(Cp932ToWide(bytes.data(), 0, bytes.size(), 0, 0, shown.data()));
  return shown;
}

// Control bytes inside the note's span are shown as U+FFFD; the program's own outside it pass.
TEST(Cp932ToWide, ControlBytesOfTheNoteOnly) {
  const std::string line = "[1]:\x1b[2J\ra\x95\x07\x7f\r\n";
  std::wstring shown(line.size(), L'\0');
  shown.resize(Cp932ToWide(line.data(), 0, line.size(), 4, line.size() - 2, shown.data()));
  EXPECT_EQ(shown, L"[1]:\uFFFD[2J\uFFFDa\uFFFD\uFFFD\uFFFD\r\n");
}

TEST(Cp932ToWide, WellFormedAndUndecodableBytes) {
  const struct {
    const char* what;
    std::string bytes;
    std::wstring shown;
  } cases[] = {
      {"ASCII, line end and bell", "ab\r\n\a", L"ab\r\n\a"},
      {"kanji", "\x93\xfa\x96\x7b", L"\u65E5\u672C"},
      {"half-width katakana", "\xb6\xc5", L"\uFF76\uFF85"},
      {"NEC special character", "\x87\x40", L"\u2460"},
      {"IBM extension", "\xfa\x40", L"\u2170"},
      {"wave dash row", "\x81\x60", L"\uFF5E"},
      {"user-defined area", "\xf0\x40", L"\uE000"},
      {"unmapped pair: one replacement", "\x85\x40", L"\uFFFD"},
      {"unmapped pair inside a run", "\x93\xfa\x85\x40\x96\x7b", L"\u65E5\uFFFD\u672C"},
      {"lone lead byte at the end", "a\x93", L"a\uFFFD"},
      {"lone lead byte before the line end", "\x93\r\n", L"\uFFFD\r\n"},
      {"lead byte before a byte that is no trail byte", "\x93\x31", L"\uFFFD1"},
      {"a lead byte can be the trail byte of the one before", "\x93\x93\xfa", L"\u6D9B\uFFFD"},
      {"bytes that start no character", std::string("\x80\xa0\xfd\xfe\xff"),
       L"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(c.bytes), c.shown) << c.what;
}

// Every pair of a lead and a trail byte is one character, mapped or not, and each other byte
// one: the line never shifts.
TEST(Cp932ToWide, EveryPairIsOneCharacter) {
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      if (!IsCp932TrailByte(static_cast<unsigned char>(trail))) continue;
      const std::string bytes = {static_cast<char>(lead), static_cast<char>(trail), 'z'};
      const std::wstring shown = Shown(bytes);
      ASSERT_EQ(shown.size(), 2u) << lead << " " << trail;
      EXPECT_EQ(shown[1], L'z') << lead << " " << trail;
    }
  }
}

TEST(WideToCp932, ExactFormsOnly) {
  const struct {
    const char* what;
    std::wstring text;
    long length;  // -1: no CP932 form
    std::string bytes;
  } cases[] = {
      {"empty", L"", 0, ""},
      {"ASCII", L"R0501", 5, "R0501"},
      {"kanji", L"\u65E5\u672C", 4, "\x93\xfa\x96\x7b"},
      {"half-width katakana", L"\uFF76", 1, "\xb6"},
      {"NEC special character", L"\u2460", 2, "\x87\x40"},
      {"full-width tilde", L"\uFF5E", 2, "\x81\x60"},
      {"e acute: best fit would give e", L"\u00E9", -1, ""},
      {"yen sign: best fit would give 5Ch", L"\u00A5", -1, ""},
      {"no CP932 form after good text", L"ab\u00E9", -1, ""},
      {"outside the BMP", L"\U0001F600", -1, ""},
      {"lone high surrogate", std::wstring(1, static_cast<wchar_t>(0xD800)), -1, ""},
  };
  for (const auto& c : cases) {
    char out[16];
    const long length = WideToCp932(c.text.data(), c.text.size(), out, sizeof out);
    EXPECT_EQ(length, c.length) << c.what;
    if (length >= 0) {
      EXPECT_EQ(std::string(out, static_cast<size_t>(length)), c.bytes) << c.what;
    }
  }
  char small[3];
  EXPECT_EQ(WideToCp932(L"\u65E5\u672C", 2, small, sizeof small), -1) << "room for one only";
}

// The pieces' characters, one after the other, and what is held after the last.
struct Decoded {
  std::wstring shown;
  std::string held;
};
Decoded DecodePieces(UINT page, const std::string& bytes, const std::vector<size_t>& cuts) {
  ConsoleCarry carry = {page, {}, 0};
  Decoded decoded;
  size_t start = 0;
  std::vector<size_t> ends = cuts;
  ends.push_back(bytes.size());
  for (const size_t end : ends) {
    wchar_t out[kConsoleWideCapacity];
    decoded.shown.append(out, DecodeForConsole(&carry, bytes.data() + start, end - start, out));
    start = end;
  }
  decoded.held.assign(carry.held, carry.held_length);
  return decoded;
}

struct PieceCase {
  const char* what;
  UINT page;
  std::string bytes;
  std::wstring shown;
  std::string held;  // the start of a character at the very end
};
const PieceCase kPieceCases[] = {
    {"UTF-8: ASCII and a line end", CP_UTF8, "a,b\r\n", L"a,b\r\n", ""},
    {"UTF-8: kanji and kana", CP_UTF8, "\xE6\x97\xA5\xE6\x9C\xAC\xE3\x81\x82",
     L"\u65E5\u672C\u3042", ""},
    {"UTF-8: two and four bytes", CP_UTF8, "\xC3\xA9\xF0\x9F\x98\x80", L"\u00E9\U0001F600", ""},
    {"UTF-8: a character cut short at the end", CP_UTF8, "a\xE6\x97", L"a", "\xE6\x97"},
    {"UTF-8: a stray continuation byte", CP_UTF8, "a\x80z", L"a\uFFFDz", ""},
    {"CP932: kanji, half-width kana, ASCII", 932, "\x93\xfa\x96\x7b\xb6x", L"\u65E5\u672C\uFF76x",
     ""},
    {"CP932: a trail byte in the lead byte range", 932, "\x93\x93\x93\xfa", L"\u6D9B\u65E5", ""},
    {"CP932: a lead byte at the end", 932, "a\x93", L"a", "\x93"},
    {"code page 1252: one byte each", 1252, "caf\xE9", L"caf\u00E9", ""},
};

// However the text is cut into pieces, the console gets the same characters: a character is never
// split, and the start of one at the end waits for the rest.
TEST(DecodeForConsole, SameCharactersHoweverCut) {
  for (const PieceCase& c : kPieceCases) {
    const Decoded whole = DecodePieces(c.page, c.bytes, {});
    EXPECT_EQ(whole.shown, c.shown) << c.what;
    EXPECT_EQ(whole.held, c.held) << c.what;
    std::vector<size_t> every;
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      const Decoded two = DecodePieces(c.page, c.bytes, {cut});
      EXPECT_EQ(two.shown, c.shown) << c.what << ", cut at " << cut;
      EXPECT_EQ(two.held, c.held) << c.what << ", cut at " << cut;
      every.push_back(cut);
    }
    const Decoded bytewise = DecodePieces(c.page, c.bytes, every);
    EXPECT_EQ(bytewise.shown, c.shown) << c.what << ", byte by byte";
    EXPECT_EQ(bytewise.held, c.held) << c.what << ", byte by byte";
  }
}

// A full piece with a character held from the one before still fits the output.
TEST(DecodeForConsole, FullPieceAfterHeldBytes) {
  std::string piece(kConsolePiece - 2, 'x');
  piece.insert(0, "\x9C\xAC");  // the end of U+672C
  ConsoleCarry carry = {CP_UTF8, {'\xE6'}, 1};
  wchar_t out[kConsoleWideCapacity];
  const size_t units = DecodeForConsole(&carry, piece.data(), kConsolePiece, out);
  ASSERT_EQ(units, kConsolePiece - 1) << "the kanji and every x";
  EXPECT_EQ(out[0], L'\u672C');
  EXPECT_EQ(std::string(carry.held, carry.held_length), "") << "an x is a whole character";
}

TEST(CodePageNamed, NamesAndNumbers) {
  const struct {
    const char* name;
    UINT page;
  } cases[] = {{"UTF-8", CP_UTF8}, {"utf8", CP_UTF8},      {"SHIFT_JIS", 932}, {"CP932", 932},
               {"CP437", 437},     {"WINDOWS-1252", 1252}, {"1252", 1252},     {"UTF-16", 0},
               {"CP", 0},          {"CP99999", 0}};
  for (const auto& c : cases) EXPECT_EQ(CodePageNamed(c.name), c.page) << c.name;
}

}  // namespace

// A run opens a conversion for each file it reads: the same pair, opened again and again, is
// always there, and converts as the first.
TEST(OpenConverter, TheSamePairAsOftenAsAsked) {
  for (int k = 0; k < 40; ++k) {
    const Converter converter = OpenConverter("CP932", k % 2 == 0 ? "UTF-8" : "CP1252");
    ASSERT_NE(converter, kNoConverter) << k;
    char out[8];
    const Conversion done = ConvertBytes(converter, "abc", 3, out, sizeof out);
    EXPECT_EQ(done.stop, ConvertStop::kDone);
    EXPECT_EQ(done.written, 3u);
  }
  EXPECT_EQ(OpenConverter("CP932", "NO-SUCH-SET"), kNoConverter);
}
