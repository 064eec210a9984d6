// The command words as the system's IntakeWords takes them, and Word and WordCount over them.
#include "platform/word_store.h"

#include <string.h>

#include "platform/words.h"

void ForgetWords(CommandWords* words) {
  words->count = 0;
}

void KeepWord(CommandWords* words, const char* bytes, size_t length) {
  if (++words->count > kKeptWords) return;
  words->kept[words->count] = {bytes, length > kKeptBytes ? kKeptBytes : static_cast<int>(length)};
}

void CopyWord(CommandWords* words, const char* bytes, size_t length) {
  const size_t kept = length > kKeptBytes ? kKeptBytes : length;
  // The count is still that of the words before this one: word 1 is copied to copies[0], and
  // KeepWord then enters it as kept[1]. Once the slots are used up nothing is copied, and KeepWord
  // only counts.
  if (words->count < kKeptWords) {
    char* copy = words->copies[words->count];
    memcpy(copy, bytes, kept);
    bytes = copy;
  }
  KeepWord(words, bytes, kept);
}

int WordCount(const CommandWords& words) {
  return words.count;
}

WordBytes Word(const CommandWords& words, int k) {
  // Of 300 words taken, the 258th is counted but reads as empty.
  if (k < 1 || k > words.count || k > kKeptWords) return {"", 0};
  return words.kept[k];
}
