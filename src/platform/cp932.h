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

// What the byte at in[i] starts, by the rules that the console shows text by: ASCII (one byte,
// the same in every character set), a half-width katakana (one byte), a pair of a lead and a
// trail byte (one character of two bytes), or a byte that starts no character: a lone lead byte
// (the 60-byte cut can leave one; the byte after it stands by itself) or one that is no lead byte.
enum class Cp932Start { kAscii, kKatakana, kPair, kUndecodable };

inline Cp932Start Cp932StartAt(const char* in, size_t i, size_t length) {
  const auto b = static_cast<unsigned char>(in[i]);
  if (b < 0x80) return Cp932Start::kAscii;
  if (IsHalfWidthKatakana(b)) return Cp932Start::kKatakana;
  if (IsCp932LeadByte(b) && i + 1 < length &&
      IsCp932TrailByte(static_cast<unsigned char>(in[i + 1]))) {
    return Cp932Start::kPair;
  }
  return Cp932Start::kUndecodable;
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
