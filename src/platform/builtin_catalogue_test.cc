#include "platform/builtin_catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(BuiltInCatalogue, ChosenByTheLanguageOfTheName) {
  const BuiltInCatalogue* japanese = BuiltInCatalogueFor("ja", 2);
  ASSERT_NE(japanese, nullptr);
  EXPECT_STREQ(japanese->language, "ja");
  for (const char* name : {"ja_JP.UTF-8", "ja_JP", "ja.SJIS", "ja@mod", "ja_JP.eucJP@mod"}) {
    // Compares pointers: each spelling must lead to the same table entry, not merely to an equal
    // one.
    EXPECT_EQ(BuiltInCatalogueFor(name, static_cast<int>(strlen(name))), japanese) << name;
  }
  // "jam_JM" goes on after "ja", "j" is shorter than it, and "JA_JP" differs because the
  // comparison heeds case.
  for (const char* name : {"jam_JM.UTF-8", "j", "", "JA_JP.UTF-8", "de_DE.UTF-8", "C"}) {
    EXPECT_EQ(BuiltInCatalogueFor(name, static_cast<int>(strlen(name))), nullptr) << name;
  }
  // A piece of a LANGUAGE list ends at its length.
  EXPECT_EQ(BuiltInCatalogueFor("ja:fr", 2), japanese);
  EXPECT_EQ(BuiltInCatalogueFor("fr:ja", 2), nullptr);
}

TEST(BuiltInCatalogue, ChosenAsGettextChooses) {
  const BuiltInCatalogue* japanese = BuiltInCatalogueFor("ja", 2);
  EXPECT_EQ(ChooseBuiltInCatalogue("ja_JP.UTF-8", "C", "C", nullptr), japanese);
  // Empty values count as unset: LC_MESSAGES decides here, and the empty LANGUAGE leaves the
  // choice to the locale.
  EXPECT_EQ(ChooseBuiltInCatalogue("", "ja_JP.UTF-8", "C", ""), japanese);
  EXPECT_EQ(ChooseBuiltInCatalogue(nullptr, nullptr, "ja_JP.SJIS", nullptr), japanese);
  EXPECT_EQ(ChooseBuiltInCatalogue("C", "ja_JP.UTF-8", "ja_JP.UTF-8", nullptr), nullptr);
  // With no locale set the result is nullptr, even though LANGUAGE names a language that has a
  // catalogue.
  EXPECT_EQ(ChooseBuiltInCatalogue(nullptr, nullptr, nullptr, "ja"), nullptr);
  // LANGUAGE: its first language with a catalogue, none where it names none, never for C.
  EXPECT_EQ(ChooseBuiltInCatalogue("de_DE.UTF-8", nullptr, nullptr, "fr:ja:de"), japanese);
  EXPECT_EQ(ChooseBuiltInCatalogue("ja_JP.UTF-8", nullptr, nullptr, "fr"), nullptr);
  // "C" within LANGUAGE is just a name without a catalogue; the list then ends, and the Japanese
  // locale is not used instead.
  EXPECT_EQ(ChooseBuiltInCatalogue("ja_JP.UTF-8", nullptr, nullptr, "C"), nullptr);
  EXPECT_EQ(ChooseBuiltInCatalogue("POSIX", nullptr, nullptr, "ja"), nullptr);
  EXPECT_EQ(ChooseBuiltInCatalogue("C.UTF-8", nullptr, nullptr, "ja"), nullptr);
}

// The table holds po/ja.po's messages as msgfmt reads them: pieces joined, escapes decoded, the
// header left out.
TEST(BuiltInCatalogue, MessagesAsTheCatalogueHasThem) {
  const BuiltInCatalogue* japanese = BuiltInCatalogueFor("ja", 2);
  ASSERT_NE(japanese, nullptr);
  EXPECT_STREQ(BuiltInTranslation(japanese, "waiting for another kalvet to finish with it"),
               "他のKALVETが使用中です。終了を待っています");
  EXPECT_EQ(BuiltInTranslation(japanese, ""), nullptr);
  EXPECT_EQ(BuiltInTranslation(japanese, "no such message"), nullptr);
  bool usage = false;
  for (int k = 0; k < japanese->count; ++k) {
    const std::string original = japanese->messages[k].original;
    EXPECT_FALSE(original.empty());
    EXPECT_STRNE(japanese->messages[k].translated, "");
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    if (original.rfind("Usage: kalvet-export", 0) == 0) {
      usage = true;
      EXPECT_NE(
          original.find("\n                     [--encoding=NAME] [--bom] [--book=FILE | FILE]\n"),
          std::string::npos);
      EXPECT_EQ(original.back(), '\n');
    }
  }
  // Without this the checks inside the branch could be skipped unnoticed if the usage message were
  // not in the table.
  EXPECT_TRUE(usage);
}

// In the locale's character set: UTF-8 as the table holds it, CP932 converted (the same text each
// time it is asked for, and every message at once), and nothing in a set that cannot write it.
TEST(BuiltInCatalogue, MessagesInTheLocalesCharacterSet) {
  const BuiltInCatalogue* japanese = BuiltInCatalogueFor("ja", 2);
  ASSERT_NE(japanese, nullptr);
  const char* waiting = "waiting for another kalvet to finish with it";
  EXPECT_STREQ(BuiltInTranslationIn(japanese, waiting, "UTF-8"),
               "他のKALVETが使用中です。終了を待っています");
  const char* in_cp932 = BuiltInTranslationIn(japanese, waiting, "CP932");
  ASSERT_NE(in_cp932, nullptr);
  EXPECT_STREQ(in_cp932,
               "\x91\xbc\x82\xcc"
               "KALVET"
               "\x82\xaa\x8eg\x97p\x92\x86\x82\xc5\x82\xb7\x81\x42\x8fI\x97\xb9\x82\xf0"
               "\x91\xd2\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7");
  std::string all;
  for (int k = 0; k < japanese->count; ++k) {
    const char* text = BuiltInTranslationIn(japanese, japanese->messages[k].original, "CP932");
    ASSERT_NE(text, nullptr) << japanese->messages[k].original;
    all += text;
  }
  EXPECT_EQ(BuiltInTranslationIn(japanese, waiting, "CP932"), in_cp932);
  // A full-width tilde (U+FF5E) is 81 60 on every system, as the program's own table converts it.
  EXPECT_NE(all.find("\x81\x60"), std::string::npos);
  EXPECT_EQ(all.find('~'), std::string::npos);
  EXPECT_GT(all.size(), 4000u);
  EXPECT_EQ(BuiltInTranslationIn(japanese, "no such message", "CP932"), nullptr);
  EXPECT_EQ(BuiltInTranslationIn(japanese, waiting, "CP1252"), nullptr);
  EXPECT_EQ(BuiltInTranslationIn(japanese, waiting, "NO-SUCH-SET"), nullptr);
}

}  // namespace
