#include "platform/builtin_catalogue.h"

#include <string.h>

#include "platform/charset.h"
#include "platform/cp932_utf8.h"

namespace {

// Whether the catalogue's language is the first length bytes of name, ending there or before its
// country's, codeset's or modifier's part.
bool LanguageIs(const char* language, const char* name, int length, const char* ends) {
  const auto size = static_cast<int>(strlen(language));
  if (size > length || strncmp(language, name, static_cast<size_t>(size)) != 0) return false;
  // The byte after the match must end the language part: "ja" fits "ja_JP" but not "jam_JM".
  return size == length || strchr(ends, name[size]) != nullptr;
}

// The message's place in the catalogue, or -1.
int PlaceOf(const BuiltInCatalogue* catalogue, const char* message) {
  for (int k = 0; k < catalogue->count; ++k) {
    if (strcmp(catalogue->messages[k].original, message) == 0) return k;
  }
  return -1;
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
  const int place = PlaceOf(catalogue, message);
  return place >= 0 ? catalogue->messages[place].translated : nullptr;
}

namespace {

// The messages of one catalogue in another character set than UTF-8, each converted once, with
// room for every message of a catalogue: the longest language's fits with room to spare.
struct ConvertedMessages {
  const BuiltInCatalogue* catalogue;
  char charset[64];
  Converter converter;
  const char* texts[512];  // by the message's place in the catalogue; nullptr: not converted yet
  bool failed[512];        // no form in the set
  char bytes[64 * 1024];
  size_t used;
};
ConvertedMessages converted;

}  // namespace

const char* BuiltInTranslationIn(const BuiltInCatalogue* catalogue, const char* message,
                                 const char* charset) {
  if (NamesUtf8(charset)) return BuiltInTranslation(catalogue, message);
  const int place = PlaceOf(catalogue, message);
  constexpr int kPlaces = static_cast<int>(sizeof converted.texts / sizeof converted.texts[0]);
  if (place < 0 || place >= kPlaces) return nullptr;
  if (strlen(charset) >= sizeof converted.charset) return nullptr;
  if (converted.catalogue != catalogue || strcmp(converted.charset, charset) != 0) {
    converted.catalogue = catalogue;
    strcpy(converted.charset, charset);
    converted.converter = NamesCp932(charset) ? kNoConverter : OpenConverter(charset, "UTF-8");
    memset(converted.texts, 0, sizeof converted.texts);
    memset(converted.failed, 0, sizeof converted.failed);
    converted.used = 0;
  }
  if (converted.texts[place] != nullptr || converted.failed[place]) return converted.texts[place];
  converted.failed[place] = true;
  if (converted.converter == kNoConverter && !NamesCp932(charset)) return nullptr;
  const char* text = catalogue->messages[place].translated;
  char* out = converted.bytes + converted.used;
  const size_t room = sizeof converted.bytes - converted.used;
  if (room == 0) return nullptr;
  // CP932 by the program's own table on every system, as kalvet's texts are: the same bytes
  // everywhere (a full-width tilde is 81 60, which wine's conversion makes a "~").
  const Conversion done =
      NamesCp932(charset) ? Utf8ToCp932(text, strlen(text), out, room - 1)
                          : ConvertBytes(converted.converter, text, strlen(text), out, room - 1);
  if (done.stop != ConvertStop::kDone) return nullptr;
  out[done.written] = '\0';
  converted.used += done.written + 1;
  converted.failed[place] = false;
  converted.texts[place] = out;
  return out;
}
