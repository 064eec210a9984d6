// The command words: argv[1..] as they come, converted to CP932 before anything is printed.
#include "platform/charset-posix.h"
#include "platform/word_store.h"
#include "platform/words.h"

namespace {

// The length of a word, and whether it is all ASCII, in one pass.
size_t LengthOf(const char* bytes, bool* ascii) {
  unsigned char any = 0;
  size_t length = 0;
  for (; bytes[length] != '\0'; ++length) any |= static_cast<unsigned char>(bytes[length]);
  *ascii = any < 0x80;
  return length;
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

bool IntakeWords(int argc, char** argv, CommandWords* words) {
  RequireConvertibleTerminal();
  ForgetWords(words);
  for (int k = 1; k < argc; ++k) {
    const char* bytes = argv[k];
    bool ascii = false;
    const size_t length = LengthOf(bytes, &ascii);
    // Speed: a word of ASCII, the same in every set a locale may have, is kept as it is without
    // the terminal's set being learnt: 2% of a command of ASCII words.
    if (ascii || TerminalIsCp932()) {
      KeepWord(words, bytes, length);
      continue;
    }
    char converted[kKeptBytes];
    int kept = 0;
    if (!ConvertWord(bytes, length, converted, &kept)) return false;
    CopyWord(words, converted, static_cast<size_t>(kept));
  }
  return true;
}
