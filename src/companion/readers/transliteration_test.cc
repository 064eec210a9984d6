#include "companion/readers/transliteration.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cp932_utf8.h"
#include "support/iconv_reference.h"

namespace {

using kalvet_test::Iconv;

// The built-in table is iconv's transliteration to CP932, code point by code point: a character
// that CP932 holds needs none, one that iconv writes as "?" (or not at all) has none.
TEST(Transliteration, IsWhatIconvTransliterates) {
  const kalvet_test::CUtf8Locale locale;
  if (!locale.ok()) KALVET_SKIP() << "no C.UTF-8 locale";
  Iconv plain("CP932", "UTF-8");
  Iconv closest("CP932//TRANSLIT", "UTF-8");
  if (!plain.ok() || !closest.ok()) KALVET_SKIP() << "iconv has no UTF-8 to CP932 converter";
  int differences = 0;
  int forms = 0;
  for (uint32_t code = 0x80; code <= 0x10FFFF && differences < 10; ++code) {
    if (code >= 0xD800 && code <= 0xDFFF) continue;
    char utf8[4];
    const std::string character(utf8, PutUtf8(code, utf8));
    if (plain.Convert(character).stop == ConvertStop::kDone) continue;
    const kalvet_test::Answer answer = closest.Convert(character);
    const bool has_form =
        answer.stop == ConvertStop::kDone && !answer.bytes.empty() && answer.bytes != "?";
    const Transliteration* form = TransliterationOf(code);
    const std::string built_in = form == nullptr ? "" : std::string(form->form, form->length);
    if ((form != nullptr) == has_form && (!has_form || built_in == answer.bytes)) {
      forms += has_form ? 1 : 0;
      continue;
    }
    ADD_FAILURE() << std::hex << "U+" << code << ": iconv " << answer << "; built-in "
                  << kalvet_test::Hex(built_in);
    ++differences;
  }
  EXPECT_EQ(forms, kTransliterationCount);
  // What the import shows of it, row by row.
  const struct {
    uint32_t code;
    const char* form;  // null: none
  } rows[] = {{0xE9, "e"}, {0xDF, "ss"}, {0xA9, "(C)"}, {0x1F600, nullptr}, {0xD55C, nullptr}};
  for (const auto& row : rows) {
    const Transliteration* form = TransliterationOf(row.code);
    EXPECT_EQ(form == nullptr ? "" : std::string(form->form, form->length),
              row.form == nullptr ? "" : row.form)
        << std::hex << row.code;
  }
}

}  // namespace
