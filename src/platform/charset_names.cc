// The names of the two character sets that the program treats by themselves, the same on every
// system.
#include "platform/platform.h"

namespace {

// ASCII letters compared without their case, as character set names are.
bool SameName(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const char x = *a >= 'a' && *a <= 'z' ? static_cast<char>(*a - 'a' + 'A') : *a;
    const char y = *b >= 'a' && *b <= 'z' ? static_cast<char>(*b - 'a' + 'A') : *b;
    if (x != y) return false;
    if (x == '\0') return true;
  }
}

}  // namespace

bool NamesUtf8(const char* name) {
  return SameName(name, "UTF-8") || SameName(name, "UTF8");
}

bool NamesCp932(const char* name) {
  return SameName(name, "SHIFT_JIS") || SameName(name, "SHIFT-JIS") || SameName(name, "SJIS") ||
         SameName(name, "CP932") || SameName(name, "WINDOWS-31J") || SameName(name, "MS_KANJI");
}
