// CP932 inside, UTF-16 on the Windows console. The system converts code page 932 itself; what it
// cannot decode is shown by the same rules as on a POSIX terminal.
#pragma once

#include <stddef.h>

#include "platform/windows-win32.h"

// Decodes bytes start to end - 1 of the CP932 text for the console into out, which has room for
// end - start characters (no byte gives more than one). A lead byte (81h-9Fh, E0h-FCh) and a trail
// byte (40h-7Eh, 80h-FCh) are one character, and an unmapped pair is one U+FFFD; a lead byte
// before anything else is one U+FFFD and the next byte stands by itself; any other byte that
// starts no character is one U+FFFD. So is each control byte of the note text, bytes note_start
// to note_end - 1 of the text; the other control bytes (the program's own CR, LF and bell) pass.
// Returns the characters written.
size_t Cp932ToWide(const char* text, size_t start, size_t end, size_t note_start, size_t note_end,
                   wchar_t* out);

// Encodes UTF-16 in the code page into out, without the system's best-fit guesses. Returns the
// bytes written, or -1 when a character has no form in the page (a lone surrogate included; UTF-8
// takes one as U+FFFD) or out is too small.
long WideToCodePage(UINT page, const wchar_t* in, size_t length, char* out, size_t capacity);

// WideToCodePage for CP932, which never takes more than two bytes for one UTF-16 unit.
long WideToCp932(const wchar_t* in, size_t length, char* out, size_t capacity);

// ---- Text of the companion commands on a console

// The code page of a character set's name (UTF-8, a name of Shift_JIS, CPnnn, WINDOWS-nnn or
// nnn); 0 when the system has no such page.
UINT CodePageNamed(const char* name);

// Bytes in a code page on their way to a console, which takes characters: the first bytes of a
// character that the last piece ended inside of, held for the next.
struct ConsoleCarry {
  UINT page;
  char held[4];
  size_t held_length;
};

// The largest piece DecodeForConsole takes, and the room its output needs.
constexpr size_t kConsolePiece = 2048;
constexpr size_t kConsoleWideCapacity = kConsolePiece + sizeof(ConsoleCarry::held);

// Decodes the held bytes and then length bytes (at most kConsolePiece) into out, which has room
// for kConsoleWideCapacity units; a character cut short at the end is held back. Bytes that form
// no character are shown as the system shows them. Returns the units written.
size_t DecodeForConsole(ConsoleCarry* carry, const char* in, size_t length, wchar_t* out);
