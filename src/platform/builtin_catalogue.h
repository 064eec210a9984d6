// Message catalogues built into the program: the translations of po/LANGUAGE.po, made into a table
// when the program is built. The static programs and Windows load no catalogue at run time, and
// the others use these where the locale that the environment names is not installed.
#pragma once

struct BuiltInMessage {
  const char* original;    // the message as the code writes it
  const char* translated;  // in UTF-8
};

struct BuiltInCatalogue {
  const char* language;  // "ja", or a language and its country, "pt_BR"
  const BuiltInMessage* messages;
  int count;
};

// Every catalogue, then one whose language is nullptr (generated: cmake/builtin-catalogues.cmake).
extern const BuiltInCatalogue kBuiltInCatalogues[];

// The catalogue for a locale name or a language as LANGUAGE lists them ("ja_JP.UTF-8", "ja"):
// the one of its language and country, else of its language alone; nullptr when there is none.
const BuiltInCatalogue* BuiltInCatalogueFor(const char* name, int length);

// The catalogue that the environment chooses, as gettext would: the locale of the messages
// (LC_ALL, LC_MESSAGES, LANG) and, unless it is the C or POSIX locale, the first language of
// LANGUAGE that has a catalogue (a LANGUAGE without one means the messages as they are). The
// caller hands the variables' values (nullptr when unset). nullptr: no translation.
const BuiltInCatalogue* ChooseBuiltInCatalogue(const char* lc_all, const char* lc_messages,
                                               const char* lang, const char* language);

// The translation of message in the catalogue, or nullptr when it has none.
const char* BuiltInTranslation(const BuiltInCatalogue* catalogue, const char* message);

// The same in the character set named: UTF-8 as the table holds it, any other converted at its
// first use and kept for the run. nullptr when the catalogue has none, or the set has no form of
// it (a Japanese message for a Latin code page): the caller then shows the message as it is.
const char* BuiltInTranslationIn(const BuiltInCatalogue* catalogue, const char* message,
                                 const char* charset);
