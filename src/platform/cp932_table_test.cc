// The built-in CP932 conversion against the C library's iconv, which it must answer exactly as:
// every CP932 code, every code point, and the malformed and cut-off forms of both.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/charset-posix.h"
#include "platform/cp932.h"
#include "platform/cp932_utf8.h"
#include "support/iconv_reference.h"

namespace {

using kalvet_test::EveryTwoByteText;
using kalvet_test::ExpectSameAsIconv;
using kalvet_test::ExpectShownAsIconvRunByRun;
using kalvet_test::ExpectStopsBeforeWhatDoesNotFit;
using kalvet_test::Iconv;

std::string Utf8(uint32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

TEST(Cp932TableTest, EveryCp932CodeToUtf8AsIconv) {
  // Every byte alone and with every second byte after it: lead bytes with their trail bytes and
  // with bytes that are none, and single bytes followed by another character.
  ExpectSameAsIconv("UTF-8", "CP932", Cp932ToUtf8, EveryTwoByteText());
}

TEST(Cp932TableTest, EveryCodePointToCp932AsIconv) {
  // Each code point alone, and behind a kanji so that a failure's place is compared too.
  std::vector<std::string> inputs;
  for (uint32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    inputs.push_back(Utf8(c));
    if (c % 7 == 0) inputs.push_back("\xE6\x97\xA5" + Utf8(c));
  }
  ExpectSameAsIconv("CP932", "UTF-8", Utf8ToCp932, inputs);
}

TEST(Cp932TableTest, MalformedAndCutUtf8AsIconv) {
  // Every one- and two-byte text, and longer ones from bytes at the edges of the classes:
  // surrogates, forms longer than needed, code points beyond U+10FFFF, cut sequences.
  std::vector<std::string> inputs = EveryTwoByteText();
  const unsigned char edges[] = {0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0,
                                 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  for (int lead = 0xC0; lead < 256; ++lead) {
    for (const unsigned char b : edges) {
      for (const unsigned char c : edges) {
        const std::string three = {static_cast<char>(lead), static_cast<char>(b),
                                   static_cast<char>(c)};
        inputs.push_back(three);
        for (const unsigned char d : edges) inputs.push_back(three + static_cast<char>(d));
      }
    }
  }
  ExpectSameAsIconv("CP932", "UTF-8", Utf8ToCp932, inputs);
}

TEST(Cp932TableTest, TextsWithFailuresInsideAsIconv) {
  // Where a longer text stops: the first failure wins, whatever follows it.
  const std::vector<std::string> inputs = {
      "\x93\xFA\x96\x7B\x8C\xEA",   // 日本語
      "A\x93\xFA\x85\x40\x93\xFA",  // a pair with no form in the middle
      "\x93\xFA\xFF\x93",           // an undecodable byte, then a cut pair
      "\x93\xFA\x93",               // a cut pair at the end
      "\xB1\xB2\x5C\x7E",           // half-width katakana, backslash, tilde
  };
  ExpectSameAsIconv("UTF-8", "CP932", Cp932ToUtf8, inputs);
  const std::vector<std::string> texts = {
      "\xE6\x97\xA5\xE6\x9C\xAC",              // 日本
      "\xC2\xA5\xE2\x80\xBE\xE3\x80\x9C",      // the look-alikes ¥ ‾ 〜
      "\xE6\x97\xA5\xF0\x9F\x98\x80\xE6",      // a character with no form, then a cut one
      "\xE6\x97\xA5\xE6\x97",                  // a cut character at the end
      "\xE6\x97\xA5\xC0\xAF",                  // a longer form than needed
      "\xE6\x97\xA5\xE0\x9F\xBF",              // a longer three-byte form, within a run
      "\xE6\x97\xA5\xED\xA0\x80\xE6\x97\xA5",  // a surrogate within a run
      "a\xF3\xA0\x80\x81z",                    // a tag character, converted to nothing
  };
  ExpectSameAsIconv("CP932", "UTF-8", Utf8ToCp932, texts);
}

TEST(Cp932TableTest, StopsBeforeACharacterThatDoesNotFit) {
  ExpectStopsBeforeWhatDoesNotFit({
      {Cp932ToUtf8, "A\x93\xFA", 3, 1, "A"},
      {Cp932ToUtf8, "A\x93\xFA", 4, 3, "A\xE6\x97\xA5"},
      {Utf8ToCp932, "A\xE6\x97\xA5", 2, 1, "A"},
      {Utf8ToCp932, "A\xE6\x97\xA5", 3, 4, "A\x93\xFA"},
      // A run of three-byte characters: the room for the next one's two bytes, or its one.
      {Utf8ToCp932, "\xE6\x97\xA5\xE6\x97\xA5", 3, 3, "\x93\xFA"},
      {Utf8ToCp932, "\xE6\x97\xA5\xEF\xBD\xB1", 3, 6, "\x93\xFA\xB1"},
  });
}

// The console's text for a UTF-8 terminal as iconv gives it run by run, a character without a
// form, an undecodable byte and a control byte of the note each shown as U+FFFD.
TEST(Cp932TableTest, ConsoleTextOnAUtf8TerminalAsIconvRunByRun) {
  // The terminal's character set is learnt once, from the environment of the first conversion.
  const char* before = getenv("LC_ALL");
  const std::string kept = before != nullptr ? before : "";
  setenv("LC_ALL", "C.UTF-8", 1);
  const bool cp932 = TerminalIsCp932();
  if (before != nullptr) {
    setenv("LC_ALL", kept.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  ASSERT_FALSE(cp932);
  Iconv to_utf8("UTF-8", "CP932");
  if (!to_utf8.ok()) KALVET_SKIP() << "iconv has no CP932 to UTF-8 converter";
  ExpectShownAsIconvRunByRun(to_utf8, Cp932ToTerminal, "\xEF\xBF\xBD",
                             {0x00, 0x0A, 0x1B, 0x20, 0x40, 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x85,
                              0x87, 0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xEF, 0xF0, 0xFC, 0xFD, 0xFF});
}

}  // namespace
