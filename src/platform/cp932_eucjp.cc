/*
 * Converts text between CP932 and EUC-JP by table lookup. Toward EUC-JP, the shared walks step
 * through the text and ask EucJpTarget for each character's form, its size and its bytes. The way
 * back has its own loop, which picks the table by the first byte and checks the room before it
 * writes. Nothing is kept between calls: the counts read and written tell the caller where a
 * conversion stopped.
 */
#include "platform/cp932_eucjp.h"

#include "platform/cp932.h"
#include "platform/cp932_walk.h"
#include "platform/eucjp_table.h"

namespace {

// A1h to FEh are 94 values, the row and column count of the JIS X 0208 table.
constexpr unsigned char kFirstGridByte = 0xA1;
constexpr unsigned char kLastGridByte = 0xFE;

bool InGrid(unsigned char b) {
  return b >= kFirstGridByte && b <= kLastGridByte;
}

// EUC-JP as the target of the walks over CP932 text, "?" its replacement.
struct EucJpTarget {
  using Form = uint16_t;
  static constexpr Form kNone = kNoEucJp;
  static Form Single(unsigned char b) { return kCp932SingleToEucJp[b]; }
  static Form Pair(unsigned char lead, unsigned char trail) {
    return Cp932PairToEucJp(lead, trail);
  }
  // Pairs start at 8E00h (katakana), so anything from 80h up to there is a JIS X 0212 code,
  // written with 8Fh in front.
  static size_t Size(Form form) { return form < 0x80 ? 1 : form >= 0x8E00 ? 2 : 3; }
  static size_t Put(Form form, char* out);
};

size_t EucJpTarget::Put(Form form, char* out) {
  // Tested first, as FFFFh would otherwise pass for a pair and go out as two bytes.
  if (form == kNoEucJp) {
    out[0] = '?';
    return 1;
  }
  if (form < 0x80) {
    out[0] = static_cast<char>(form);
    return 1;
  }
  if (form >= 0x8E00) {
    out[0] = static_cast<char>(form >> 8);
    out[1] = static_cast<char>(form & 0xFF);
    return 2;
  }
  out[0] = '\x8F';
  // The form lacks the top bit of its upper byte: 22B7h goes out as 8Fh A2h B7h.
  out[1] = static_cast<char>((form >> 8) | 0x80);
  out[2] = static_cast<char>(form & 0xFF);
  return 3;
}

// The CP932 form of a JIS X 0212 code (its two bytes after 8Fh), 0 for none.
uint16_t SupplementToCp932(uint16_t code) {
  // Binary search over low to high - 1, which relies on the table's ascending codes.
  size_t low = 0;
  size_t high = kEucJpSupplementCount;
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const uint16_t found = kEucJpSupplementToCp932[middle].code;
    if (found == code) return kEucJpSupplementToCp932[middle].cp932;
    if (found < code) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return 0;
}

bool SupplementRowWaits(unsigned char row) {
  if (!InGrid(row)) return false;
  // Bits 0 to 93 span two words: row E1h is bit 64, the lowest of the second.
  const unsigned bit = row - kFirstGridByte;
  return (kEucJpSupplementRows[bit / 64] >> (bit % 64) & 1) != 0;
}

}  // namespace

Conversion Cp932ToEucJp(const char* in, size_t length, char* out, size_t capacity) {
  return ConvertCp932<EucJpTarget>(in, length, out, capacity);
}

Conversion EucJpToCp932(const char* in, size_t length, char* out, size_t capacity) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(in);
  size_t read = 0;
  size_t written = 0;
  while (read < length) {
    const unsigned char b = bytes[read];
    const size_t left = length - read;
    uint16_t form = b;
    size_t size = 1;
    if (b >= 0x80) {
      // Every longer code: 8Eh and a katakana, 8Fh and two bytes of JIS X 0212, or two bytes of
      // JIS X 0208 (A0h begins none, but waits for its second byte as the others do).
      const bool starts = b == 0x8E || b == 0x8F || (b >= 0xA0 && b <= kLastGridByte);
      if (!starts) return {ConvertStop::kInvalid, read, written};
      if (left < 2) return {ConvertStop::kIncomplete, read, written};
      const unsigned char second = bytes[read + 1];
      if (b == 0x8E) {
        form = second >= kEucJpKanaFirst && second <= kEucJpKanaLast ? second : 0;
        size = 2;
      } else if (b == 0x8F) {
        // Comes before the length test, so a row that holds nothing is invalid even where the
        // input ends after it.
        if (!SupplementRowWaits(second)) return {ConvertStop::kInvalid, read, written};
        if (left < 3) return {ConvertStop::kIncomplete, read, written};
        form = SupplementToCp932(static_cast<uint16_t>(second << 8 | bytes[read + 2]));
        size = 3;
      } else {
        // C6h FCh gives 37 * 94 + 91 = 3569.
        form = InGrid(b) && InGrid(second)
                   ? kEucJpPairToCp932[(b - kFirstGridByte) * 94 + (second - kFirstGridByte)]
                   : 0;
        size = 2;
      }
      // Applies to longer codes only; a NUL byte in the input is copied as it is.
      if (form == 0) return {ConvertStop::kInvalid, read, written};
    }
    const size_t form_size = form < 0x100 ? 1 : 2;
    // Checked before any byte is written, so no character is split and read still points at the
    // one that did not fit.
    if (form_size > capacity - written) return {ConvertStop::kFull, read, written};
    if (form_size == 2) out[written++] = static_cast<char>(form >> 8);
    out[written++] = static_cast<char>(form & 0xFF);
    read += size;
  }
  return {ConvertStop::kDone, read, written};
}

size_t Cp932ToEucJpTerminal(const char* text, size_t start, size_t end, size_t note_start,
                            size_t note_end, char* out) {
  return Cp932ToTerminalOf<EucJpTarget>(text, start, end, note_start, note_end, out);
}
