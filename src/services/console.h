// Console output in statements: what is written belongs to the open statement until EndLine or
// FlushConsole shows it, and every shown statement looks at the break flag.
#pragma once

#include <cstddef>
#include <cstdint>

// The console writes. Each fills on the left with spaces up to the width and never cuts.
void WriteText(const char* bytes, int length, int16_t width);
void WriteChar(char byte, int16_t width);
void WriteInteger(int32_t value, int16_t width);
// Writes the text of a note as stored, without width; the console shows its control bytes
// replaced. A statement holds at most one note text.
void WriteNoteText(const char* bytes, int length);
template <std::size_t N>
void WriteLiteral(const char (&literal)[N]) {
  WriteText(literal, static_cast<int>(N - 1), 0);
}
// Close the statement, with CR LF or without a line end, and show it. The result is the error
// number of the statement's write, for the CheckIo after it: always 0, since a write to the
// terminal that fails (a hung-up terminal, a closed pipe) is ignored and never ends a run.
uint16_t EndLine();
uint16_t FlushConsole();

// Shows what remains of the open statement without looking at the break flag; the end of a run
// does that itself.
void CloseConsole();
