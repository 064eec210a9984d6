// CP932 inside, the terminal's character set outside. The locale is read, and iconv set up, only
// the first time a byte outside ASCII has to cross, so a run in plain ASCII pays for neither.
#pragma once

#include <stddef.h>

// True when the terminal's character set is Shift_JIS or CP932: bytes cross unchanged.
bool TerminalIsCp932();

// A static build converts UTF-8 and CP932 alone: on a terminal of any other character set it ends
// the run, before anything else is shown, with a message in ASCII that says so, and status 1.
// Other builds return at once.
void RequireConvertibleTerminal();

// The message of RequireConvertibleTerminal, before the character set's name.
constexpr char kUnconvertedCharsetMessage[] =
    "kalvet: this kalvet is statically linked and converts only UTF-8 and Shift_JIS; the "
    "terminal's character set is ";

// Converts bytes start to end - 1 of the CP932 text for the terminal into out (capacity at least
// 3 x (end - start) + 3); undecodable bytes become U+FFFD in UTF-8, "?" in other character sets,
// Shift_JIS included. So do the control bytes of the note text, bytes note_start to note_end - 1
// of the text; the other control bytes (the program's own line ends and bell) pass. Returns the
// bytes written.
size_t Cp932ToTerminal(const char* text, size_t start, size_t end, size_t note_start,
                       size_t note_end, char* out);

// Converts one complete run of terminal bytes to CP932. Returns the bytes written to out, or -1
// when the bytes hold a character with no CP932 form or are not valid, and -2 when they end in
// the middle of a character (more bytes may complete it). CP932 never takes more bytes than
// the terminal's UTF-8 form; out must hold at least 2 x length bytes for other character sets.
long TerminalToCp932(const char* in, size_t length, char* out, size_t capacity);
