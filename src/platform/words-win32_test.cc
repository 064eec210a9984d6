// The command line of a Windows run split into words by the C runtime's rules, and the words
// converted to CP932 without best-fit guesses.
#include "platform/words-win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/windows-win32.h"
#include "platform/words.h"
#include "support/command_words.h"

namespace {

std::vector<std::wstring> Split(const std::wstring& line) {
  std::vector<std::wstring> words;
  const wchar_t* at = SkipProgramName(line.c_str());
  std::wstring word(line.size(), L'\0');
  size_t length = 0;
  while (NextWord(&at, word.data(), word.size(), &length)) words.emplace_back(word.data(), length);
  return words;
}

// The words each test takes; large, so in static storage.
CommandWords words;

std::string WordText(int k) {
  const WordBytes word = Word(words, k);
  return std::string(word.bytes, static_cast<size_t>(word.length));
}

TEST(SplitCommandLine, QuotesAndBackslashes) {
  const struct {
    std::wstring line;
    std::vector<std::wstring> words;
  } cases[] = {
      {L"", {}},
      {L"kalvet.exe", {}},
      {L"kalvet.exe R0501", {L"R0501"}},
      {L"\"C:\\Program Files\\kalvet.exe\" R0501", {L"R0501"}},
      {L"C:\\a\"b c\"\\kalvet.exe x", {L"x"}},
      {L"C:\\dir\\\"kalvet.exe x", {}},  // no escapes in the name: its quote runs to the end
      {L" x", {L"x"}},                   // an empty name
      {L"k  a\t b  ", {L"a", L"b"}},
      {L"k \"a b\" c", {L"a b", L"c"}},
      {L"k a\"b c\"d", {L"ab cd"}},
      {L"k \"\"", {L""}},
      {L"k \"\" x \"\"", {L"", L"x", L""}},
      {L"k \"unterminated x", {L"unterminated x"}},
      {L"k \"\"\"\"", {L"\""}},
      {L"k a\\\\b", {L"a\\\\b"}},
      {L"k a\\\"b", {L"a\"b"}},
      {L"k a\\\\\"b c\"", {L"a\\b c"}},
      {L"k \"ab\\\"c\" \"\\\\\" d", {L"ab\"c", L"\\", L"d"}},
      {L"k a\\\\\\b d\"e f\"g h", {L"a\\\\\\b", L"de fg", L"h"}},
      {L"k a\\\\\\\"b c d", {L"a\\\"b", L"c", L"d"}},
      {L"k a\\\\\\\\\"b c\" d e", {L"a\\\\b c", L"d", L"e"}},
      {L"k a\"b\"\" c d", {L"ab\" c d"}},  // two quotes inside quotes give one
      {L"k a\\", {L"a\\"}},
      {L"k \u65E5\u672C a\u3000b",
       {L"\u65E5\u672C", L"a\u3000b"}},  // a full-width space is no blank
      {L"k a\nb\rc", {L"a\nb\rc"}},      // only spaces and tabs separate
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Split(c.line), c.words) << std::string(c.line.begin(), c.line.end());
  }
}

TEST(SplitCommandLine, LongWordIsCutButReadWhole) {
  const wchar_t* at = L"k abcdef g";
  at = SkipProgramName(at);
  wchar_t word[3];
  size_t length = 0;
  ASSERT_TRUE(NextWord(&at, word, 3, &length));
  EXPECT_EQ(std::wstring(word, length), L"abc");
  ASSERT_TRUE(NextWord(&at, word, 3, &length));
  EXPECT_EQ(std::wstring(word, length), L"g");
  EXPECT_FALSE(NextWord(&at, word, 3, &length));
}

TEST(IntakeCommandLine, WordsAsCp932) {
  ASSERT_TRUE(
      IntakeCommandLine(L"k A19680501:\u8A95\u751F\u65E5 \u82B1\uFF5E \uFF76 \u2460", &words));
  EXPECT_EQ(WordCount(words), 4);
  EXPECT_EQ(WordText(1), "A19680501:\x92\x61\x90\xB6\x93\xFA");
  EXPECT_EQ(WordText(2), "\x89\xD4\x81\x60");
  EXPECT_EQ(WordText(3), "\xB6");
  EXPECT_EQ(WordText(4), "\x87\x40");
  for (const int k : {0, -1, 5}) EXPECT_EQ(WordText(k), "") << k;
  ASSERT_TRUE(IntakeCommandLine(L"k", &words));
  EXPECT_EQ(WordCount(words), 0);
  ASSERT_TRUE(IntakeCommandLine(L"k \"\"", &words));
  EXPECT_EQ(WordCount(words), 1);
  EXPECT_EQ(WordText(1), "");
}

TEST(IntakeCommandLine, NoCp932FormAnywhere) {
  const std::wstring long_ascii(300, L'x');
  std::wstring many = L"k";
  for (int i = 0; i < 300; ++i) many += L" w";
  const struct {
    const char* what;
    std::wstring line;
  } cases[] = {
      {"e acute", L"k A19680501:caf\u00E9"},
      {"in a further word", L"k A19680501:x y \u00E9"},
      {"yen sign", L"k A19680501:\u00A5"},
      {"outside the BMP", L"k A19680501:\U0001F600"},
      {"lone surrogate", L"k A19680501:" + std::wstring(1, static_cast<wchar_t>(0xDC00))},
      {"after the 255 kept bytes", L"k " + long_ascii + L"\u00E9"},
      {"in a word after the kept ones", many + L" \u00E9"},
  };
  for (const auto& c : cases) EXPECT_FALSE(IntakeCommandLine(c.line.c_str(), &words)) << c.what;
}

TEST(IntakeCommandLine, KeepsTheFirst255BytesOfAWord) {
  ASSERT_TRUE(IntakeCommandLine((L"k " + std::wstring(300, L'x')).c_str(), &words));
  EXPECT_EQ(WordText(1), std::string(255, 'x'));
  // Double-byte characters are cut by bytes: the last kept byte is a lone lead byte.
  ASSERT_TRUE(IntakeCommandLine((L"k " + std::wstring(200, L'\u65E5')).c_str(), &words));
  std::string expected;
  for (int i = 0; i < 127; ++i) expected += "\x93\xFA";
  EXPECT_EQ(WordText(1), expected + "\x93");
}

TEST(IntakeCommandLine, CountsEveryWordAndKeeps257) {
  std::wstring line = L"k";
  for (int i = 1; i <= 300; ++i) line += L" w" + std::to_wstring(i);
  ASSERT_TRUE(IntakeCommandLine(line.c_str(), &words));
  EXPECT_EQ(WordCount(words), 300);
  EXPECT_EQ(WordText(257), "w257");
  EXPECT_EQ(WordText(258), "");
}

// The words that reach a run are those of its command line, not the C runtime's argv.
TEST(IntakeWords, ReadsTheProcessCommandLine) {
  char word[] = "R0501";
  char* argv[] = {word, word, nullptr};
  ASSERT_TRUE(IntakeWords(2, argv, &words));
  const int from_argv_call = WordCount(words);
  ASSERT_TRUE(IntakeCommandLine(GetCommandLineW(), &words));
  EXPECT_EQ(from_argv_call, WordCount(words));
}

// Whatever words a test hands over come back as they were, quotes and backslashes included.
TEST(IntakeCommandLine, QuotedWordsComeBack) {
  const std::vector<std::string> given = {
      "A19680501:a b", "\"", "\\", "a\\\"b", "c:\\dir\\", "", "\t", "x\"\"y", "\xE6\x97\xA5"};
  ASSERT_TRUE(kalvet_test::TakeCommandWords(given, &words));
  ASSERT_EQ(WordCount(words), static_cast<int>(given.size()));
  for (size_t k = 0; k + 1 < given.size(); ++k)
    EXPECT_EQ(WordText(static_cast<int>(k + 1)), given[k]);
  EXPECT_EQ(WordText(9), "\x93\xFA");
}

}  // namespace
