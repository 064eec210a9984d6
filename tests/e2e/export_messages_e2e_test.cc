// The companions' messages in Japanese: from the build's catalogues found beside the program,
// installed or in the build tree, or carried inside the static programs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "export_fixture.h"

namespace kalvet_test {
namespace {

TEST_F(Export, MessagesInJapanese) {
  if (!KALVET_HAVE_CATALOGUES) {
    KALVET_SKIP() << "no message catalogue: msgfmt (Debian: gettext) was missing at configure time";
  }
  const auto env = JapaneseEnv("UTF-8");
  if (!env) KALVET_SKIP() << "cannot build the locale ja_JP.UTF-8 with localedef";
  RunResult result = CompanionTest::Export({"missing.dat"}, *env);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvet-export: missing.dat: 開けません: ファイルがありません\n");
  result = CompanionTest::Export({"--days=0"}, *env);
  EXPECT_EQ(result.status, 2);
  EXPECT_NE(result.err.find("--days=0: "), std::string::npos);
  EXPECT_NE(result.err.find("kalvet-export --help"), std::string::npos);
  EXPECT_EQ(result.err.find("not a number"), std::string::npos) << result.err;
  // In the locale's character set.
  const auto sjis = JapaneseEnv("SHIFT_JIS");
  if (!sjis) KALVET_SKIP() << "cannot build the locale ja_JP.SHIFT_JIS with localedef";
  result = CompanionTest::Export({"missing.dat"}, *sjis);
  EXPECT_EQ(result.err,
            "kalvet-export: missing.dat: \x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1: "
            "\x83t\x83@\x83"
            "C\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n");
  // In CP932, as kalvet writes Shift_JIS: a full-width tilde is 81 60, not the "~" that a
  // conversion to the locale's Shift_JIS would make of it.
  result = CompanionTest::Export({"--help"}, *sjis);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(result.out.find("U+2400\x81\x60U+2421"), std::string::npos) << result.out;
}

// The same message in Japanese (UTF-8 and CP932) and in English.
const std::string kMissingInJapanese =
    "kalvet-export: missing.dat: 開けません: ファイルがありません\n";
const std::string kMissingInCp932 =
    "kalvet-export: missing.dat: \x8aJ\x82\xaf\x82\xdc\x82\xb9\x82\xf1: "
    "\x83t\x83@\x83"
    "C\x83\x8b\x82\xaa\x82\xa0\x82\xe8\x82\xdc\x82\xb9\x82\xf1\n";
const std::string kMissingInEnglish = "kalvet-export: missing.dat: cannot open: no such file\n";
const std::string kMissingInEucJp =
    "kalvet-export: missing.dat: \xb3\xab\xa4\xb1\xa4\xde\xa4\xbb\xa4\xf3: "
    "\xa5\xd5\xa5\xa1\xa5\xa4\xa5\xeb\xa4\xac\xa4\xa2\xa4\xea\xa4\xde\xa4\xbb\xa4\xf3\n";

// With no variable set, the programs find their catalogues beside themselves: in the build tree
// (locale/ beside them) and as installed (bin/../share/locale), also when started through a link
// elsewhere. KALVET_LOCALEDIR names another directory. (The static build has its messages inside,
// as every build has for a locale that is not installed: MessagesWithoutLocaleFiles.)
TEST_F(Export, CataloguesBesideTheProgram) {
  if (kBuiltinCharsetsOnly) return;
  if (!KALVET_HAVE_CATALOGUES) {
    KALVET_SKIP() << "no message catalogue: msgfmt (Debian: gettext) was missing at configure time";
  }
  const auto locale = JapaneseLocaleDir("UTF-8");
  if (!locale) KALVET_SKIP() << "cannot build the locale ja_JP.UTF-8 with localedef";
  namespace fs = std::filesystem;
  const fs::path prefix = dir_.path() + "/prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share/locale/ja/LC_MESSAGES");
  fs::copy_file(KALVET_EXPORT_BINARY, prefix / "bin/kalvet-export");
  fs::copy_file(std::string(KALVET_CATALOGUE_DIR) + "/ja/LC_MESSAGES/kalvet.mo",
                prefix / "share/locale/ja/LC_MESSAGES/kalvet.mo");
  fs::create_directories(dir_.path() + "/links");
  fs::create_symlink(prefix / "bin/kalvet-export", dir_.path() + "/links/kalvet-export");
  fs::create_directories(dir_.path() + "/empty");

  const struct {
    const char* name;
    std::string program;
    std::string localedir;  // KALVET_LOCALEDIR, "" as if unset
    std::string err;
  } cases[] = {
      {"the build tree", KALVET_EXPORT_BINARY, "", kMissingInJapanese},
      {"installed", (prefix / "bin/kalvet-export").string(), "", kMissingInJapanese},
      {"through a link", dir_.path() + "/links/kalvet-export", "", kMissingInJapanese},
      {"the variable first", KALVET_EXPORT_BINARY, dir_.path() + "/empty", kMissingInEnglish},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = Companion(c.program, {"missing.dat"}, "",
                                       {{"LOCPATH", *locale},
                                        {"LC_ALL", "ja_JP.UTF-8"},
                                        {"LANGUAGE", ""},
                                        {"KALVET_LOCALEDIR", c.localedir}});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
}

// Every build carries its messages, for a locale that is not installed (the static programs for
// every locale, as they load none): chosen by the locale's name (as gettext chooses), in the
// character set that the name says, with no locale and no catalogue on the system. (Where the
// locale is installed, the other builds load catalogues: CataloguesBesideTheProgram.)
TEST_F(Export, MessagesWithoutLocaleFiles) {
  const std::string nothing = dir_.path() + "/nothing";
  ASSERT_TRUE(std::filesystem::create_directory(nothing));
  const struct {
    Env env;
    std::string err;
  } cases[] = {
      {{{"LC_ALL", "ja_JP.UTF-8"}}, kMissingInJapanese},
      {{{"LC_ALL", "ja_JP.SJIS"}}, kMissingInCp932},
      {{{"LC_ALL", "ja_JP.utf8@mod"}}, kMissingInJapanese},
      {{{"LANG", "ja_JP.UTF-8"}}, kMissingInJapanese},
      {{{"LANG", "C"}, {"LC_MESSAGES", "ja_JP.UTF-8"}}, kMissingInJapanese},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", "fr:ja"}}, kMissingInJapanese},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", "C"}}, kMissingInEnglish},
      {{{"LC_ALL", "ja_JP.UTF-8"}, {"LANGUAGE", "fr"}}, kMissingInEnglish},
      {{{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", "ja"}}, kMissingInEnglish},
      {{{"LANG", "C"}}, kMissingInEnglish},
      {{{"LC_ALL", "de_DE.UTF-8"}}, kMissingInEnglish},
      {{{"LC_ALL", "jam_JM.UTF-8"}}, kMissingInEnglish},
      {{{"LANG", "ja_JP.SJIS"}}, kMissingInCp932},
      {{{"LANG", "ja_JP.UTF-8"}, {"LC_CTYPE", "ja_JP.SJIS"}}, kMissingInCp932},
      // A set that the static programs do not convert, which they refuse before anything.
      {{{"LANG", "ja_JP.eucJP"}},
       kBuiltinCharsetsOnly ? "kalvet-export: character set 'EUC-JP' is not converted by this "
                              "static build, only UTF-8 and CP932 are\n"
                            : kMissingInEucJp},
  };
  for (const auto& c : cases) {
    Env env = {{"LOCPATH", nothing}, {"KALVET_LOCALEDIR", nothing},
               {"LC_ALL", ""},       {"LC_MESSAGES", ""},
               {"LC_CTYPE", ""},     {"LANG", ""},
               {"LANGUAGE", ""}};
    std::string trace;
    for (const auto& [name, value] : c.env) {
      for (auto& variable : env) {
        if (variable.first == name) variable.second = value;
      }
      trace += name + "=" + value + " ";
    }
    SCOPED_TRACE(trace);
    const RunResult result = CompanionTest::Export({"missing.dat"}, env);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, c.err);
  }
  // The longest message, the help, in CP932 too.
  const RunResult help = CompanionTest::Export(
      {"--help"}, {{"LOCPATH", nothing}, {"LC_ALL", "ja_JP.SJIS"}, {"LANGUAGE", ""}});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.substr(0, 21), "\x8eg\x82\xa2\x95\xfb: kalvet-export");
  EXPECT_NE(help.out.find("\n  --bom "), std::string::npos);
}

}  // namespace
}  // namespace kalvet_test
