// Turns what a terminal's keyboard sends into the key bytes that the program reads: escape
// sequences of the cursor, editing and function keys into a 0 byte and a key code, and characters
// of the terminal's character set into their CP932 bytes. It keeps the bytes of a key not yet
// delivered; the raw bytes come from a reader, so that the decoding can be tested without a
// terminal.
#pragma once

// What a reader gives besides a byte (0 to 255); kBreakWhileWaiting (terminal.h) too.
constexpr int kEndOfInput = -2;
constexpr int kNoByte = -3;  // nothing came within the time

// One raw byte, waiting at most timeout_ms milliseconds (forever when negative). With watch_break
// set, a raised break flag ends a wait that finds no byte there.
using RawByteReader = int (*)(int timeout_ms, bool watch_break);

// Within this time the bytes of one escape sequence or one character arrive together.
constexpr int kSequenceMilliseconds = 50;

// The next key byte, or kBreakWhileWaiting. End of input gives 27 (Esc), which declines.
int NextKeyByte(RawByteReader read);

// Drops the bytes of a key not yet delivered.
void ForgetKeyBytes();
