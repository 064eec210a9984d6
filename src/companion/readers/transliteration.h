// The closest CP932 form of a character that CP932 lacks (é as e, ß as ss, © as (C)), as the C
// library's iconv transliterates it: a table made by tools/make-translit-table and built in, so
// that every build of the import, on every system, stores the same bytes.
#pragma once

#include <cstdint>

struct Transliteration {
  uint32_t code;
  uint8_t length;
  char form[16];  // CP932 bytes, length of them
};

extern const Transliteration kTransliterations[];
extern const int kTransliterationCount;

// The form of the character, or null when it has none (an emoji, say: it is stored as "?").
const Transliteration* TransliterationOf(uint32_t code);
