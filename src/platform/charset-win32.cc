#include "platform/charset-win32.h"

#include "platform/cp932.h"
#include "platform/windows-win32.h"

namespace {

constexpr UINT kCp932 = 932;
constexpr wchar_t kReplacement = 0xFFFD;

// One well-formed CP932 character (one or two bytes); U+FFFD when the system maps it to nothing.
wchar_t DecodeCharacter(const char* in, int length) {
  wchar_t character;
  if (MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, in, length, &character, 1) != 1) {
    return kReplacement;
  }
  return character;
}

// A run of well-formed characters in one call; when one of them is unmapped, character by
// character, so that only that one becomes U+FFFD.
size_t DecodeRun(const char* in, size_t length, wchar_t* out) {
  if (length == 0) return 0;
  const int whole = MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, in, static_cast<int>(length),
                                        out, static_cast<int>(length));
  if (whole > 0) return static_cast<size_t>(whole);
  size_t written = 0;
  for (size_t i = 0; i < length;) {
    const size_t size = IsCp932LeadByte(static_cast<unsigned char>(in[i])) ? 2 : 1;
    out[written++] = DecodeCharacter(in + i, static_cast<int>(size));
    i += size;
  }
  return written;
}

}  // namespace

size_t Cp932ToWide(const char* in, size_t length, size_t note_start, size_t note_end,
                   wchar_t* out) {
  size_t written = 0;
  size_t run_start = 0;
  size_t i = 0;
  auto flush_run = [&] { written += DecodeRun(in + run_start, i - run_start, out + written); };
  while (i < length) {
    const auto b = static_cast<unsigned char>(in[i]);
    switch (Cp932StartAt(in, i, length)) {
      case Cp932Start::kAscii: {
        // ASCII is the same in CP932 and UTF-16, CR, LF and the bell included; a note's control
        // bytes are not shown as they are.
        flush_run();
        const bool note_control = i >= note_start && i < note_end && IsControlByte(b);
        out[written++] = note_control ? kReplacement : static_cast<wchar_t>(b);
        run_start = ++i;
        break;
      }
      case Cp932Start::kKatakana:
        i += 1;
        break;
      case Cp932Start::kPair:
        i += 2;
        break;
      case Cp932Start::kUndecodable:
        flush_run();
        out[written++] = kReplacement;
        run_start = ++i;
        break;
    }
  }
  flush_run();
  return written;
}

long WideToCp932(const wchar_t* in, size_t length, char* out, size_t capacity) {
  if (length == 0) return 0;
  BOOL used_default = FALSE;
  const int written =
      WideCharToMultiByte(kCp932, WC_NO_BEST_FIT_CHARS, in, static_cast<int>(length), out,
                          static_cast<int>(capacity), nullptr, &used_default);
  if (written <= 0 || used_default) return -1;
  return written;
}
