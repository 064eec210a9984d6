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

// The bytes of the character that starts at byte i of a text of length bytes, as every walk over
// a text takes them: 2 for a lead byte with a trail byte after it, else 1 (ASCII, a half-width
// katakana, or a byte that stands by itself, such as a lead byte that the 60-byte cut left alone).
constexpr int Cp932CharacterSize(const unsigned char* text, int i, int length) {
  return IsCp932LeadByte(text[i]) && i + 1 < length && IsCp932TrailByte(text[i + 1]) ? 2 : 1;
}

// A half-width katakana, one byte for one character.
constexpr bool IsHalfWidthKatakana(unsigned char b) {
  return b >= 0xA1 && b <= 0xDF;
}

// A control byte (00h to 1Fh, 7Fh): it acts on a terminal instead of showing a character.
inline bool IsControlByte(unsigned char b) {
  return b < 0x20 || b == 0x7F;
}

// Byte i of the text is a control byte of its note, bytes note_start to note_end - 1: it is not
// shown as it is, so that a note never drives the terminal. The program's own control bytes (its
// line ends and bell) lie outside the note.
inline bool IsNoteControl(const char* text, size_t i, size_t note_start, size_t note_end) {
  return i >= note_start && i < note_end && IsControlByte(static_cast<unsigned char>(text[i]));
}

// The text as the console shows it, bytes i to end - 1 of it cut into the next piece: a run of
// well-formed characters beyond ASCII (half-width katakana, and pairs of a lead and a trail byte),
// which is converted as a whole; one ASCII byte, the same in every character set; or one byte that
// is shown as a replacement: a lone lead byte (the 60-byte cut can leave one; the byte after it
// stands by itself), one that is no lead byte, or a control byte of the note (bytes note_start to
// note_end - 1). A control byte is no trail byte, so no run holds one.
enum class Cp932PieceKind { kRun, kAscii, kUndecodable };
struct Cp932Piece {
  Cp932PieceKind kind;
  size_t length;
};

inline Cp932Piece NextCp932Piece(const char* text, size_t i, size_t end, size_t note_start,
                                 size_t note_end) {
  size_t run_end = i;
  while (run_end < end) {
    const auto b = static_cast<unsigned char>(text[run_end]);
    if (IsHalfWidthKatakana(b)) {
      run_end += 1;
    } else if (IsCp932LeadByte(b) && run_end + 1 < end &&
               IsCp932TrailByte(static_cast<unsigned char>(text[run_end + 1]))) {
      run_end += 2;
    } else {
      break;
    }
  }
  if (run_end > i) return {Cp932PieceKind::kRun, run_end - i};
  const bool ascii =
      static_cast<unsigned char>(text[i]) < 0x80 && !IsNoteControl(text, i, note_start, note_end);
  return {ascii ? Cp932PieceKind::kAscii : Cp932PieceKind::kUndecodable, 1};
}

// Bytes start to end - 1 of the text into out as they are, and each control byte of the note
// (bytes note_start to note_end - 1) as "?": the text as a Shift_JIS terminal, a file or a pipe
// takes it.
inline void MaskNoteControls(const char* text, size_t start, size_t end, size_t note_start,
                             size_t note_end, char* out) {
  for (size_t i = start; i < end; ++i) {
    *out++ = IsNoteControl(text, i, note_start, note_end) ? '?' : text[i];
  }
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
