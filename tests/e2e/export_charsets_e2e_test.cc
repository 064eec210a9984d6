// The character sets of kalvet-export's output: the locale's or the one named, those beyond the
// static build's tables, and control bytes outside UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_fixture.h"

namespace kalvet_test {
namespace {

TEST_F(Export, CharacterSetsOfTheLocaleOrNamed) {
  SetBook(FileWithDay(121, RecordOf({Slot(1, 1968, "\x95\xb6\x8e\x9a \x87\x40\xb6\xc5\x81\x60")})));
  const std::string prefix = "05-01 A  1 1968 ";
  EXPECT_EQ(Exported(), prefix + "文字 ①ｶﾅ～\n");
  for (const char* locale : {"C", "POSIX"}) {
    EXPECT_EQ(Exported({}, {{"LC_ALL", locale}}), prefix + "文字 ①ｶﾅ～\n") << locale;
  }
  const std::string cp932 = prefix + "\x95\xb6\x8e\x9a \x87\x40\xb6\xc5\x81\x60\n";
  // EUC-JP has no ①; its ～ is the one of JIS X 0212.
  const std::string euc = prefix + "\xca\xb8\xbb\xfa ?\x8e\xb6\x8e\xc5\x8f\xa2\xb7\n";
  EXPECT_EQ(Exported({"--encoding=CP932"}), cp932);
  EXPECT_EQ(Exported({"--encoding=SHIFT_JIS"}), cp932);
  if (!kBuiltinCharsetsOnly) {
    EXPECT_EQ(Exported({"--encoding=EUC-JP"}), euc);
  }
  EXPECT_EQ(Exported({"--format=csv", "--encoding=cp932"}),
            "month,day,category,number,year,text\r\n5,1,A,1,1968,\x95\xb6\x8e\x9a \x87\x40\xb6"
            "\xc5\x81\x60\r\n");
  if (!kBuiltinCharsetsOnly) {
    EXPECT_EQ(Exported({"--encoding=ISO-8859-1"}), prefix + "?? ????\n");
  }
  const std::string ics_summary = "SUMMARY:文字 ①ｶﾅ～\r\n";
  EXPECT_NE(Exported({"--format=ics", "--encoding=utf8"}).find(ics_summary), std::string::npos);

  // The book's very last bytes: the text of the last slot of December 31, 60 bytes long.
  std::vector<std::string> full(19, Slot(1, 2000, "x"));
  full.push_back(Slot(3, 2000, std::string(60, '\xb1')));
  SetBook(FileWithDay(365, RecordOf(full)));
  const std::string last = Exported({"--from=1231", "--encoding=CP932"});
  EXPECT_EQ(last.substr(last.size() - 77), "12-31 C 20 2000 " + std::string(60, '\xb1') + "\n");
  std::string katakana;
  for (int i = 0; i < 60; ++i) katakana += "ｱ";
  const std::string utf8 = Exported({"--from=1231"});
  EXPECT_EQ(utf8.substr(utf8.size() - 17 - katakana.size()), "12-31 C 20 2000 " + katakana + "\n");
  SetBook(FileWithDay(121, RecordOf({Slot(1, 1968, "\x95\xb6\x8e\x9a \x87\x40\xb6\xc5\x81\x60")})));

  const struct {
    const char* charmap;
    std::string out;
  } locales[] = {{"SHIFT_JIS", cp932}, {"EUC-JP", euc}};
  for (const auto& locale : locales) {
    if (kBuiltinCharsetsOnly && locale.out == euc) continue;
    const auto env = JapaneseEnv(locale.charmap);
    if (!env)
      KALVET_SKIP() << "cannot build the locale ja_JP." << locale.charmap << " with localedef";
    EXPECT_EQ(Exported({}, *env), locale.out) << locale.charmap;
    // iCalendar is UTF-8 whatever the locale.
    EXPECT_NE(Exported({"--format=ics"}, *env).find(ics_summary), std::string::npos);
  }
}

// The static build converts CP932 and UTF-8 alone, and says so for a set named or the locale's:
// the one named is a wrong command line for it, the locale's (by its usual name) is not.
TEST_F(Export, CharacterSetsBeyondTheBuiltInTables) {
  SetBook(FileWithDay(121, RecordOf({Slot(1, 1968, "\x95\xb6")})));
  std::vector<std::pair<std::vector<std::string>, Env>> runs = {{{"--encoding=EUC-JP"}, {}}};
  if (const auto env = JapaneseEnv("EUC-JP")) runs.push_back({{}, *env});
  if (const auto dir = EucJpLocaleDir()) {
    runs.push_back({{}, {{"LOCPATH", *dir}, {"LC_ALL", "ja_JP.eucJP"}, {"LANGUAGE", "C"}}});
  }
  for (const auto& [args, env] : runs) {
    SCOPED_TRACE(args.empty() ? env[1].second : args[0]);
    const RunResult result = CompanionTest::Export(args, env);
    if (kBuiltinCharsetsOnly) {
      const bool named = !args.empty();
      EXPECT_EQ(result.status, named ? 2 : 1);
      EXPECT_EQ(result.err,
                "kalvet-export: " + NotConverted("EUC-JP") +
                    (named ? "\nTry 'kalvet-export --help' for more information.\n" : "\n"));
      EXPECT_EQ(result.out, "");
    } else {
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out, "05-01 A  1 1968 \xca\xb8\n");
    }
  }
}

TEST_F(Export, ControlBytesOutsideUtf8AreQuestionMarks) {
  SetBook(FileWithDay(121, RecordOf({Slot(1, 1968, std::string("a\tb\0\r\n\x7f", 7))})));
  EXPECT_EQ(Exported(), "05-01 A  1 1968 a\u2409b\u2400\u240D\u240A\u2421\n");
  EXPECT_EQ(Exported({"--encoding=CP932"}), "05-01 A  1 1968 a?b????\n");
  if (!kBuiltinCharsetsOnly) {
    EXPECT_EQ(Exported({"--encoding=EUC-JP"}), "05-01 A  1 1968 a?b????\n");
  }
  EXPECT_EQ(Exported({"--format=csv", "--encoding=CP932"}),
            "month,day,category,number,year,text\r\n5,1,A,1,1968,\"a?b????\"\r\n");
}

}  // namespace
}  // namespace kalvet_test
