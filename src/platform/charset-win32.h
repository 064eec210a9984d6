// CP932 inside, UTF-16 on the Windows console. The system converts code page 932 itself; what it
// cannot decode is shown by the same rules as on a POSIX terminal.
#pragma once

#include <stddef.h>

// Decodes CP932 bytes for the console into out, which has room for length characters (no byte
// gives more than one). A lead byte (81h-9Fh, E0h-FCh) and a trail byte (40h-7Eh, 80h-FCh) are one
// character, and an unmapped pair is one U+FFFD; a lead byte before anything else is one U+FFFD
// and the next byte stands by itself; any other byte that starts no character is one U+FFFD. So
// is each control byte of the note text, bytes note_start to note_end - 1 of in; the other control
// bytes (the program's own CR, LF and bell) pass. Returns the characters written.
size_t Cp932ToWide(const char* in, size_t length, size_t note_start, size_t note_end, wchar_t* out);

// Encodes UTF-16 as CP932 into out, without the system's best-fit guesses. Returns the bytes
// written, or -1 when a character has no CP932 form (a lone surrogate included) or out is too
// small; CP932 never takes more than two bytes for one UTF-16 unit.
long WideToCp932(const wchar_t* in, size_t length, char* out, size_t capacity);
