/*
 * Picks a built-in translation table from locale settings and looks messages up in it.
 * ChooseBuiltInCatalogue settles which names count, BuiltInCatalogueFor matches one name against
 * the table, and BuiltInTranslation searches the chosen catalogue from its start. A nullptr at any
 * stage means no translation.
 */
#include "platform/builtin_catalogue.h"

#include <string.h>

namespace {

// Whether the catalogue's language is the first length bytes of name, ending there or before its
// country's, codeset's or modifier's part.
bool LanguageIs(const char* language, const char* name, int length, const char* ends) {
  const auto size = static_cast<int>(strlen(language));
  if (size > length || strncmp(language, name, static_cast<size_t>(size)) != 0) return false;
  // The byte after the match must end the language part: "ja" fits "ja_JP" but not "jam_JM".
  return size == length || strchr(ends, name[size]) != nullptr;
}

const char* NonEmpty(const char* value) {
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

const BuiltInCatalogue* BuiltInCatalogueFor(const char* name, int length) {
  // "ll_CC" before "ll".
  for (int pass = 0; pass < 2; ++pass) {
    const bool with_country = pass == 0;
    for (const BuiltInCatalogue* catalogue = kBuiltInCatalogues; catalogue->language != nullptr;
         ++catalogue) {
      // Only the second pass accepts "_" as an end, so "pt_BR" can fall back to a "pt" catalogue
      // once no entry with its country has matched.
      if ((strchr(catalogue->language, '_') != nullptr) == with_country &&
          LanguageIs(catalogue->language, name, length, with_country ? ".@" : "_.@")) {
        return catalogue;
      }
    }
  }
  return nullptr;
}

const BuiltInCatalogue* ChooseBuiltInCatalogue(const char* lc_all, const char* lc_messages,
                                               const char* lang, const char* language) {
  const char* locale = NonEmpty(lc_all);
  if (locale == nullptr) locale = NonEmpty(lc_messages);
  if (locale == nullptr) locale = NonEmpty(lang);
  // Decided before LANGUAGE is looked at, so a C or POSIX locale turns translation off whatever
  // LANGUAGE lists.
  if (locale == nullptr || strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0 ||
      strncmp(locale, "C.", 2) == 0) {
    return nullptr;
  }
  language = NonEmpty(language);
  if (language == nullptr) return BuiltInCatalogueFor(locale, static_cast<int>(strlen(locale)));
  while (*language != '\0') {
    const auto length = static_cast<int>(strcspn(language, ":"));
    if (const BuiltInCatalogue* catalogue = BuiltInCatalogueFor(language, length)) {
      return catalogue;
    }
    language += length;
    // Steps over one colon; an empty piece, as in "fr::ja", has length 0, matches no language and
    // is passed by.
    if (*language == ':') ++language;
  }
  return nullptr;
}

const char* BuiltInTranslation(const BuiltInCatalogue* catalogue, const char* message) {
  for (int k = 0; k < catalogue->count; ++k) {
    if (strcmp(catalogue->messages[k].original, message) == 0) {
      return catalogue->messages[k].translated;
    }
  }
  return nullptr;
}
