// The terminal a run of kalvet works on, and the run itself: its start and end, the break key, the
// console screen, the keyboard and the signals that end a run. All texts that cross it are CP932
// bytes; the conversion to and from the terminal's character set happens behind it. On Windows
// the terminal is the console.
#pragma once

#include <cstdint>

// ---- Start and end of a run

// First of all opens a null device on each standard descriptor (input, output, error) that is
// closed, so that no file the run opens can take its place. Then takes over the break key and the
// signals that end or suspend a run, binds the console to the controlling terminal (else standard
// error) and the keyboard to it (else standard input), and puts a terminal keyboard into the
// program's key mode: non-canonical, no echo.
void StartPlatform();

// Puts the user's terminal settings back; later calls do nothing.
void RestoreTerminal();

// Writes the bytes to standard output as they are, ignoring failure. Only the I/O failure report
// line goes there.
void WriteStandardOutput(const char* bytes, int length);

// Ends the process with the status; the terminal must already have been restored.
[[noreturn]] void EndProcess(int status);

// ---- Break key

// True once the break key has been pressed and the flag not yet lowered.
bool BreakRaised();
void LowerBreak();

// ---- Console screen

// The part of a console write that is note text, as the file holds it: length bytes from start.
struct NoteSpan {
  int start;
  int length;
};
constexpr NoteSpan kNoNote = {0, 0};

// Shows CP932 bytes on the console at once, converted to the terminal's character set. The control
// bytes of the note text (00h to 1Fh, 7Fh) are shown as U+FFFD on a UTF-8 terminal and as "?" on
// any other, so that a note never drives the terminal; control bytes elsewhere in the write (the
// program's line ends and bell) pass. A failing write (a hung-up terminal, a closed pipe) is
// ignored.
void ShowOnConsole(const char* bytes, int length, NoteSpan note);

// From HoldConsole on, what ShowOnConsole shows is kept back and written together at
// ReleaseConsole, in one write: for output that is produced whole with no wait in between, where
// the one write is indistinguishable from one a statement. Whatever ends the process releases
// it first, and so does a write to standard output, which keeps the order of the two. On Windows
// each statement is still shown at once.
void HoldConsole();
void ReleaseConsole();

// ---- Keyboard

// The key codes that follow the 0 byte of a key that types no character. None of them is 13, 27,
// N, Y, n or y, so no such key answers a question.
enum KeyCode : uint8_t {
  kKeyUnknown = 0x01,  // a sequence that names no key below
  kKeyF1 = 0x3B,       // f1 to f10 are 3Bh to 44h; f11 to f14 go on from 45h
  kKeyHome = 0x47,
  kKeyUp = 0x48,
  kKeyPageUp = 0x49,
  kKeyLeft = 0x4B,
  kKeyRight = 0x4D,
  kKeyEnd = 0x4F,
  kKeyDown = 0x50,
  kKeyPageDown = 0x51,
  kKeyInsert = 0x52,
  kKeyDelete = 0x53,
};

// No key code is 13, 27, N, Y, n or y: Enter, Esc and the bytes that answer a question.
static_assert([] {
  const auto answers = [](int code) {
    return code == 13 || code == 27 || code == 'N' || code == 'Y' || code == 'n' || code == 'y';
  };
  const int codes[] = {kKeyUnknown, kKeyHome, kKeyUp,       kKeyPageUp, kKeyLeft,  kKeyRight,
                       kKeyEnd,     kKeyDown, kKeyPageDown, kKeyInsert, kKeyDelete};
  for (const int code : codes) {
    if (answers(code)) return false;
  }
  for (int code = kKeyF1; code <= kKeyF1 + 13; ++code) {  // f1 to f14
    if (answers(code)) return false;
  }
  return true;
}());

// Returned by WaitKeyByte when the break flag was found raised while no key was there.
constexpr int kBreakWhileWaiting = -1;

// The next key byte (0 to 255): special keys as 0 and a key code, a lone Esc as 27, input-method
// text as its CP932 bytes. End of input gives 27, which declines. While no key is there it watches
// the break flag and returns kBreakWhileWaiting when it is raised.
int WaitKeyByte();

// Discards the keys typed ahead on a terminal, and any bytes of a key not yet delivered; a keyboard
// that is no terminal keeps its input.
void FlushKeyboard();

// ---- Signals that end a run

// Holds back the signals that end a run (they take effect at the release), so that a change of the
// file under way is never cut short by them. Holds nest.
void HoldEndingSignals();
void ReleaseEndingSignals();
