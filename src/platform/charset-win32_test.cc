// What the Windows console shows of CP932 bytes, and which UTF-16 text has a CP932 form.
#include "platform/charset-win32.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
