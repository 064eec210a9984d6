// The names of the two character sets that the program treats by themselves, the same on every
// system.
#include "platform/charset_names.h"

#include "platform/charset.h"

namespace {

// Changes only a to z, so the result does not follow the C locale as toupper's would.
char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace

const char* AfterCharsetPrefix(const char* name, const char* prefix) {
  for (; *prefix != '\0'; ++name, ++prefix) {
    // A name shorter than the prefix ends here too: its terminating NUL differs from the prefix's
    // character, so neither string is read past its end.
    if (Upper(*name) != Upper(*prefix)) return nullptr;
  }
  return name;
}

bool SameCharsetName(const char* a, const char* b) {
  const char* rest = AfterCharsetPrefix(a, b);
  // The rest must be empty: "utf-8x" against "UTF-8" leaves "x" and is another name.
  return rest != nullptr && *rest == '\0';
}

bool NamesUtf8(const char* name) {
  return SameCharsetName(name, "UTF-8") || SameCharsetName(name, "UTF8");
}

bool NamesCp932(const char* name) {
  // Punctuation is compared exactly, so the underscore and hyphen spellings each need an entry.
  return SameCharsetName(name, "SHIFT_JIS") || SameCharsetName(name, "SHIFT-JIS") ||
         SameCharsetName(name, "SJIS") || SameCharsetName(name, "CP932") ||
         SameCharsetName(name, "WINDOWS-31J") || SameCharsetName(name, "MS_KANJI");
}

bool NamesEucJp(const char* name) {
  return SameCharsetName(name, "EUC-JP") || SameCharsetName(name, "EUCJP") ||
         SameCharsetName(name, "UJIS");
}
