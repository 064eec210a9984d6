// The command words: argv[1..] as they come, converted to CP932 before anything is printed.
#include <string.h>

#include "platform/charset-posix.h"
#include "platform/platform.h"

namespace {

constexpr int kKeptBytes = 255;
// Word 1 and 256 further words. The add command joins further words after a space each into at
// most 255 bytes, so the 256 first of them always fill it; later words are checked and counted
// but never read.
constexpr int kKeptWords = 257;

int word_count = 0;
WordBytes words[kKeptWords + 1];
char converted[kKeptWords][kKeptBytes];

bool IsAscii(const char* bytes, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (static_cast<unsigned char>(bytes[i]) >= 0x80) return false;
  }
  return true;
}

// Converts the word piece by piece, keeping its first 255 CP932 bytes in keep. False when any
// part of it cannot be converted.
bool ConvertWord(const char* bytes, size_t length, char* keep, int* kept) {
  constexpr size_t kPiece = 256;
  char out[2 * kPiece + 8];
  *kept = 0;
  size_t start = 0;
  while (start < length) {
    // Grow the piece until it ends on a character boundary.
    size_t end = start + kPiece < length ? start + kPiece : length;
    long got;
    while ((got = TerminalToCp932(bytes + start, end - start, out, sizeof out)) == -2 &&
           end < length && end - start < kPiece + 8) {
      ++end;
    }
    if (got < 0) return false;
    for (long i = 0; i < got && *kept < kKeptBytes; ++i) keep[(*kept)++] = out[i];
    start = end;
  }
  return true;
}

}  // namespace

bool IntakeWords(int argc, char** argv) {
  word_count = argc > 1 ? argc - 1 : 0;
  for (int k = 1; k <= word_count; ++k) {
    const char* bytes = argv[k];
    const size_t length = strlen(bytes);
    const bool keep = k <= kKeptWords;
    if (IsAscii(bytes, length) || TerminalIsCp932()) {
      if (keep) words[k] = {bytes, length > kKeptBytes ? kKeptBytes : static_cast<int>(length)};
      continue;
    }
    char scratch[kKeptBytes];
    char* target = keep ? converted[k - 1] : scratch;
    int kept = 0;
    if (!ConvertWord(bytes, length, target, &kept)) return false;
    if (keep) words[k] = {target, kept};
  }
  return true;
}

int WordCount() {
  return word_count;
}

WordBytes Word(int k) {
  if (k < 1 || k > word_count || k > kKeptWords) return {"", 0};
  return words[k];
}
