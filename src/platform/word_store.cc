// The command words as the system's IntakeWords takes them, and Word and WordCount over them.
#include "platform/word_store.h"

#include <string.h>

#include "platform/words.h"

namespace {

int word_count = 0;
// Indexed by the word's number from 1; slot 0 stays unused.
WordBytes words[kKeptWords + 1];
char copies[kKeptWords][kKeptBytes];

}  // namespace

void ForgetWords() {
  word_count = 0;
}

void KeepWord(const char* bytes, size_t length) {
  // Words past the limit still raise the count, so WordCount can exceed the words that Word gives.
  if (++word_count > kKeptWords) return;
  words[word_count] = {bytes, length > kKeptBytes ? kKeptBytes : static_cast<int>(length)};
}

void CopyWord(const char* bytes, size_t length) {
  const size_t kept = length > kKeptBytes ? kKeptBytes : length;
  // The count is raised only in KeepWord, so the first word is copied to row 0 but kept in slot 1;
  // with all rows taken, KeepWord stores no pointer.
  if (word_count < kKeptWords) {
    memcpy(copies[word_count], bytes, kept);
    bytes = copies[word_count];
  }
  KeepWord(bytes, kept);
}

int WordCount() {
  return word_count;
}

WordBytes Word(int k) {
  if (k < 1 || k > word_count || k > kKeptWords) return {"", 0};
  return words[k];
}
