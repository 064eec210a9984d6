// The byte classes of CP932, the character set of every text inside the program. Nothing here
// knows the system; it sits in the lowest layer so that every layer can split bytes into
// characters the same way.
#pragma once

#include <stddef.h>

// The first byte of a double-byte character.
constexpr bool IsCp932LeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A byte that can follow a lead byte as the second byte of its character.
constexpr bool IsCp932TrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// A half-width katakana, one byte for one character.
constexpr bool IsHalfWidthKatakana(unsigned char b) {
  return b >= 0xA1 && b <= 0xDF;
}

// A control byte (00h to 1Fh, 7Fh): it acts on a terminal instead of showing a character.
inline bool IsControlByte(unsigned char b) {
  return b < 0x20 || b == 0x7F;
}

// The text as the console shows it, cut at i into the next piece: a run of well-formed characters
// beyond ASCII (half-width katakana, and pairs of a lead and a trail byte), which is converted as
// a whole; one ASCII byte, the same in every character set; or one byte that starts no character:
// a lone lead byte (the 60-byte cut can leave one; the byte after it stands by itself) or one
// that is no lead byte.
enum class Cp932PieceKind { kRun, kAscii, kUndecodable };
struct Cp932Piece {
  Cp932PieceKind kind;
  size_t length;
};

inline Cp932Piece NextCp932Piece(const char* in, size_t i, size_t length) {
  size_t end = i;
  while (end < length) {
    const auto b = static_cast<unsigned char>(in[end]);
    if (IsHalfWidthKatakana(b)) {
      end += 1;
    } else if (IsCp932LeadByte(b) && end + 1 < length &&
               IsCp932TrailByte(static_cast<unsigned char>(in[end + 1]))) {
      end += 2;
    } else {
      break;
    }
  }
  if (end > i) return {Cp932PieceKind::kRun, end - i};
  return {static_cast<unsigned char>(in[i]) < 0x80 ? Cp932PieceKind::kAscii
                                                   : Cp932PieceKind::kUndecodable,
          1};
}

// The end of a piece of text from start, at most about most bytes long, that does not split a
// lead byte from the byte after it, so that pieces are converted one after the other.
inline size_t Cp932PieceEnd(const char* bytes, size_t start, size_t size, size_t most) {
  size_t end = start;
  while (end < size && end - start < most) {
    end += IsCp932LeadByte(static_cast<unsigned char>(bytes[end])) && end + 1 < size ? 2u : 1u;
  }
  return end;
}
