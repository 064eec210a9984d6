/*
 * Converts each word to UTF-16, quotes it where needed and joins all after a quoted program path
 * into one line for IntakeCommandLine.
 */
#include <windows.h>

#include "platform/words-win32.h"
#include "support/command_words.h"

namespace kalvet_test {

namespace {

std::wstring Wide(const std::string& utf8) {
  // UTF-16 never needs more units than UTF-8 has bytes, so this size suffices.
  std::wstring wide(utf8.size(), L'\0');
  const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                         wide.data(), static_cast<int>(wide.size()));
  wide.resize(static_cast<size_t>(length));
  return wide;
}

// The word as a command line must carry it so that the C runtime's rules give it back.
std::wstring Quoted(const std::wstring& word) {
  // An empty word needs quotes, or it would vanish between the spaces.
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring quoted = L"\"";
  size_t backslashes = 0;
  for (const wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
    } else if (c == L'"') {
      // Two backslashes before a quote become five: four yield the two, the fifth escapes the
      // quote.
      quoted.append(2 * backslashes + 1, L'\\');
      backslashes = 0;
    } else {
      quoted.append(backslashes, L'\\');
      backslashes = 0;
    }
    if (c != L'\\') quoted += c;
  }
  // Doubled, since an odd run here would escape the closing quote.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

}  // namespace

bool TakeCommandWords(const std::vector<std::string>& words, CommandWords* taken) {
  std::wstring line = L"\"C:\\Program Files\\kalvet\\kalvet.exe\"";
  for (const std::string& word : words) line += L" " + Quoted(Wide(word));
  return IntakeCommandLine(line.c_str(), taken);
}

}  // namespace kalvet_test
