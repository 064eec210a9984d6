// The byte classes of CP932, the character set of every text inside the program. Nothing here
// knows the system; it sits in the lowest layer so that every layer can split bytes into
// characters the same way.
#pragma once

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
