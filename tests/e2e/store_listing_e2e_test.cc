// What the list shows of the stored bytes: records crafted byte by byte as they are stored, a
// Shift_JIS terminal given the bytes themselves, and a note's control bytes kept off every
// terminal.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store_fixture.h"

namespace kalvet_test {
namespace {

TEST_F(Store, ListShowsCraftedRecordsAsStored) {
  std::string file = EmptyFile();
  std::string lengthy = Slot(2, -123, std::string(60, 'z'));
  lengthy[3] = static_cast<char>(200);  // a damaged length byte
  const std::string record = RecordOf({
      kEmptySlot,
      Slot(1, -5, "abc"),
      Slot(9, 0, "x"),
      kEmptySlot,
      Slot(3, 12345, ""),
      lengthy,
      Slot(1, -32768, "trailing  "),
      Slot(255, 2001, "a\x95"),  // a lone lead byte left by the 60-byte cut
      // An unmapped pair, bytes that start no character, an NEC special character.
      Slot(1, 7, "\x85\x40x\x80\xA0\xFDy\x87\x40"),
  });
  file.replace(365 * kRecordSize, kRecordSize, record);
  SetData(file);
  Succeeds({"R1231"}, kBanner + Line("A [ 1]   -5.12.31:abc") + Line("[ 2]    0.12.31:x") +
                          Line("C [ 3] 12345.12.31:") +
                          Line("B [ 4] -123.12.31:" + std::string(60, 'z')) +
                          Line("A [ 5] -32768.12.31:trailing  ") + Line("[ 6] 2001.12.31:a\uFFFD") +
                          Line("A [ 7]    7.12.31:\uFFFDx\uFFFD\uFFFD\uFFFDy\u2460"));
  EXPECT_EQ(Data(), file);

  // Twenty entries take two-digit ordinals from 10 on.
  std::vector<std::string> slots;
  for (int i = 0; i < 20; ++i) slots.push_back(Slot(1, 2000 + i, std::string(1, 'a' + i)));
  file.replace(0, kRecordSize, RecordOf(slots));
  SetData(file);
  const RunResult result = Kalvet({"r0101"});
  EXPECT_EQ(result.console.substr(kBanner.size(), 24), Line("A [ 1] 2000. 1. 1:a") + "A [");
  EXPECT_NE(result.console.find(Line("A [20] 2019. 1. 1:t")), std::string::npos);
}

TEST_F(Store, ListInAShiftJisTerminalShowsTheStoredBytes) {
  const auto locales = ShiftJisLocaleDir();
  if (!locales) KALVET_SKIP() << "no Shift_JIS locale";
  Succeeds({"NEW"}, kBanner);
  Succeeds({"A19680501:文字列"});
  RunOptions options;
  options.args = {"R0501"};
  options.dir = dir_.path();
  options.env = {{"LOCPATH", *locales}, {"LC_ALL", "ja_JP.SJIS"}};
  const RunResult result = kalvet_test::Run(options);
  EXPECT_EQ(result.console, kBanner + Line("A [ 1] 1968. 5. 1:\x95\xB6\x8E\x9A\x97\xF1"));
}

// The control bytes of a note never reach the terminal as they are: in the listing and in the
// delete question they show as U+FFFD on a UTF-8 terminal and as "?" on Shift_JIS and EUC-JP
// ones, where the rest of the note shows as stored or converted. The file keeps every byte.
TEST_F(Store, NoteControlBytesNeverReachTheTerminal) {
  const std::vector<std::string> notes = {
      "\x95\xB6\x8E\x9A\x97\xF1",             // 文字列
      "\x1b[2J\x1b]0;title\x07",              // clear the screen, set the window title
      std::string("a\rb\tc\x7f\x00\x0a", 8),  // CR, TAB, DEL, NUL, LF
      "\x95\x1b[m\x95\xB6",                   // a lead byte before ESC, then 文
  };
  std::vector<std::string> slots;
  for (const std::string& note : notes) slots.push_back(Slot(1, 1968, note));
  const std::string book = FileWithDay(kMay1, RecordOf(slots));
  // A locale built for the test, where localedef can build it.
  const auto built = [](std::optional<std::string> locales,
                        const std::string& name) -> std::optional<Env> {
    if (!locales) return std::nullopt;
    return Env{{"LOCPATH", *locales}, {"LC_ALL", name}};
  };
  const struct {
    std::string name;
    std::optional<Env> env;
    std::vector<std::string> notes;  // as shown
    std::string question;
  } terminals[] = {
      {"C.UTF-8",
       kUtf8,
       {"文字列", "\uFFFD[2J\uFFFD]0;title\uFFFD", "a\uFFFDb\uFFFDc\uFFFD\uFFFD\uFFFD",
        "\uFFFD\uFFFD[m文"},
       kQuestion},
      {"ja_JP.SJIS",
       built(ShiftJisLocaleDir(), "ja_JP.SJIS"),
       {notes[0], "?[2J?]0;title?", "a?b?c???", "\x95?[m\x95\xB6"},
       kDeleteQuestion.cp932},
      {"ja_JP.eucJP",
       built(EucJpLocaleDir(), "ja_JP.eucJP"),
       {"\xCA\xB8\xBB\xFA\xCE\xF3", "?[2J?]0;title?", "a?b?c???", "??[m\xCA\xB8"},
       "\xBA\xEF\xBD\xFC\xA4\xB7\xA4\xC6\xA4\xE2\xA4\xE8\xA4\xED\xA4\xB7\xA4\xA4\xA4\xC7\xA4\xB9"
       "\xA4\xAB\xA1\xA9 [Y/N] "},
  };
  for (const auto& terminal : terminals) {
    SCOPED_TRACE(terminal.name);
    if (!terminal.env) continue;
    const Env& env = *terminal.env;
    SetData(book);
    if (kBuiltinCharsetsOnly && terminal.name == "ja_JP.eucJP") {
      for (const char* word : {"R0501", "D0501,4"}) {
        const RunResult refused = Kalvet({word}, {}, KALVET_BINARY, env);
        EXPECT_EQ(refused.status, 1) << word;
        EXPECT_EQ(refused.console, UnconvertedTerminal("eucJP")) << word;
      }
      EXPECT_EQ(Data(), book);
      continue;
    }
    std::string listing = kBanner;
    for (size_t i = 0; i < notes.size(); ++i) {
      listing += Line("A [ " + std::to_string(i + 1) + "] 1968. 5. 1:" + terminal.notes[i]);
    }
    RunResult result = Kalvet({"R0501"}, {}, KALVET_BINARY, env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console, listing);
    result =
        Kalvet({"D0501,4"}, {WaitFor("[Y/N] "), WaitForKeyWait(), Send("n")}, KALVET_BINARY, env);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.console,
              kBanner + Line("A [ 4] 1968. 5. 1:" + terminal.notes[3]) + terminal.question);
    EXPECT_EQ(Data(), book);
  }
}

}  // namespace
}  // namespace kalvet_test
