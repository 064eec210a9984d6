// Turns what the Windows console's keyboard gives, key events, into the key bytes that the program
// reads: the cursor, editing and function keys into a 0 byte and the key code that a POSIX
// terminal's escape sequence gives, and characters, input-method text included, into their CP932
// bytes. Kept apart from the console so that the decoding can be tested without one.
#pragma once

#include "platform/windows-win32.h"

// The bytes of one key event into out, each press of it once (the console folds a held key's
// repeats into one event), as many whole presses as out has room for; returns the bytes written.
// A release, a modifier or lock key, and a character that CP932 lacks give nothing.
int KeyBytesOf(const KEY_EVENT_RECORD& event, unsigned char* out, int capacity);
