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

size_t Cp932ToWide(const char* text, size_t start, size_t end, size_t note_start, size_t note_end,
                   wchar_t* out) {
  // ASCII is the same in CP932 and UTF-16, CR, LF and the bell included.
  size_t written = 0;
  for (size_t i = start; i < end;) {
    const Cp932Piece piece = NextCp932Piece(text, i, end, note_start, note_end);
    if (piece.kind == Cp932PieceKind::kRun) {
      written += DecodeRun(text + i, piece.length, out + written);
    } else if (piece.kind == Cp932PieceKind::kAscii) {
      out[written++] = static_cast<wchar_t>(static_cast<unsigned char>(text[i]));
    } else {
      out[written++] = kReplacement;
    }
    i += piece.length;
  }
  return written;
}

long WideToCodePage(UINT page, const wchar_t* in, size_t length, char* out, size_t capacity) {
  if (length == 0) return 0;
  // UTF-8 has a form for every character; Windows refuses the flag and the question whether the
  // default character was used for it.
  const bool utf8 = page == CP_UTF8;
  BOOL used_default = FALSE;
  const int written =
      WideCharToMultiByte(page, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, in, static_cast<int>(length), out,
                          static_cast<int>(capacity), nullptr, utf8 ? nullptr : &used_default);
  if (written <= 0 || used_default) return -1;
  return written;
}

long WideToCp932(const wchar_t* in, size_t length, char* out, size_t capacity) {
  return WideToCodePage(kCp932, in, length, out, capacity);
}
