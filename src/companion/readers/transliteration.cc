/*
 * Finds a character's form by binary search, so kTransliterations must stay sorted by ascending
 * code.
 */
#include "companion/readers/transliteration.h"

const Transliteration* TransliterationOf(uint32_t code) {
  int low = 0;
  int high = kTransliterationCount;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (kTransliterations[middle].code < code) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  // low equals the count when every entry is smaller, so test it before indexing.
  return low < kTransliterationCount && kTransliterations[low].code == code
             ? &kTransliterations[low]
             : nullptr;
}
