/*
 * Walks the UTF-16 command line with one moving pointer, past the program's name and then word by
 * word. Each word is converted and copied into the store before the next overwrites the static
 * buffers, which all calls share, so two intakes must not run at once. A failed conversion ends
 * the intake with the earlier words still in the store.
 */
#include "platform/words-win32.h"

#include "platform/charset-win32.h"
#include "platform/windows-win32.h"
#include "platform/word_store.h"
#include "platform/words.h"

namespace {

// One word at a time, as long as the command line can make it.
wchar_t characters[kCommandLineCharacters];
char encoded[2 * kCommandLineCharacters];

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t';
}

}  // namespace

const wchar_t* SkipProgramName(const wchar_t* line) {
  bool quoted = false;
  for (; *line != L'\0' && (quoted || !IsBlank(*line)); ++line) {
    if (*line == L'"') quoted = !quoted;
  }
  return line;
}

bool NextWord(const wchar_t** line, wchar_t* word, size_t capacity, size_t* length) {
  const wchar_t* at = *line;
  while (IsBlank(*at)) ++at;
  if (*at == L'\0') {
    *line = at;
    return false;
  }
  size_t count = 0;
  auto put = [&](wchar_t c) {
    if (count < capacity) word[count++] = c;
  };
  bool quoted = false;
  while (*at != L'\0' && (quoted || !IsBlank(*at))) {
    if (*at == L'\\') {
      size_t backslashes = 0;
      for (; *at == L'\\'; ++at) ++backslashes;
      if (*at != L'"') {
        for (; backslashes > 0; --backslashes) put(L'\\');
        continue;
      }
      // Three backslashes and a double quote put one backslash here and a literal quote below.
      for (size_t pairs = backslashes / 2; pairs > 0; --pairs) put(L'\\');
      if (backslashes % 2 == 1) {
        put(L'"');
        ++at;
        continue;
      }
      // An even number: the double quote that follows quotes, below.
    }
    if (*at == L'"') {
      // Quoting stays on after the pair, so a"b"" c d is one word, ab" c d.
      if (quoted && at[1] == L'"') {
        put(L'"');
        at += 2;
      } else {
        quoted = !quoted;
        ++at;
      }
      continue;
    }
    put(*at++);
  }
  *line = at;
  *length = count;
  // True even at length 0, as "" gives: the result, not the length, ends the caller's loop.
  return true;
}

bool IntakeCommandLine(const wchar_t* line, CommandWords* words) {
  ForgetWords(words);
  const wchar_t* at = SkipProgramName(line);
  size_t length = 0;
  while (NextWord(&at, characters, kCommandLineCharacters, &length)) {
    const long got = WideToCp932(characters, length, encoded, sizeof encoded);
    if (got < 0) return false;
    CopyWord(words, encoded, static_cast<size_t>(got));
  }
  return true;
}

bool IntakeWords(int, char**, CommandWords* words) {
  return IntakeCommandLine(GetCommandLineW(), words);
}
