// The one interface between kalvet and the operating system. Everything the program does to the
// terminal, the keyboard, the signals, the command line and the data file passes through here, so
// that nothing outside src/platform knows the system. All texts that cross it are CP932 bytes; the
// conversion to and from the terminal's character set happens behind it. Each system meets it in
// files of its own, foo-posix.cc and foo-win32.cc; on Windows the terminal is the console.
#pragma once

#include <cstdint>

// ---- Start and end of a run

// Takes over the break key and the signals that end or suspend a run, binds the console to the
// controlling terminal (else standard error) and the keyboard to it (else standard input), and
// puts a terminal keyboard into the program's key mode: non-canonical, no echo.
void StartPlatform();

// Puts the user's terminal settings back; later calls do nothing.
void RestoreTerminal();

// Writes the bytes to standard output as they are, ignoring failure. Only the I/O failure report
// line goes there.
void WriteStandardOutput(const char* bytes, int length);

// Ends the process with the status; the terminal must already have been restored.
[[noreturn]] void ExitProcess(int status);

// ---- Break key

// True once the break key has been pressed and the flag not yet lowered.
bool BreakRaised();
void LowerBreak();

// ---- Console screen

// Shows CP932 bytes on the console at once, converted to the terminal's character set. A failing
// write (a hung-up terminal, a closed pipe) is ignored.
void WriteConsole(const char* bytes, int length);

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

// Returned by WaitKeyByte when the break flag was found raised while no key was there.
constexpr int kBreakWhileWaiting = -1;

// The next key byte (0 to 255): special keys as 0 and a key code, a lone Esc as 27, input-method
// text as its CP932 bytes. End of input gives 27, which declines. While no key is there it watches
// the break flag and returns kBreakWhileWaiting when it is raised.
int WaitKeyByte();

// Discards the keys typed ahead on a terminal, and any bytes of a key not yet delivered; a keyboard
// that is no terminal keeps its input.
void FlushKeyboard();

// ---- Command words

// Takes argv[1..argc-1] as the command words, converted to CP932. (Windows takes the words from
// the process's wide command line instead, split as argv is, since its argv has lost what the
// ANSI code page lacks.) False when a word holds a character with no CP932 form or bytes that are
// not valid in the terminal's character set.
bool IntakeWords(int argc, char** argv);
int WordCount();
// Word k (1 to WordCount()) as CP932 bytes; only its first 255 bytes are kept. Any other k gives
// the empty word.
struct WordBytes {
  const char* bytes;
  int length;
};
WordBytes Word(int k);

// ---- Data file
//
// Each operation returns 0 on success or the error number of its failure. A failing system call is
// mapped as the original machine's numbers: 2 not found, 3 path not found, 4 too many open files,
// 5 access denied, 6 invalid handle, 100 short read, 101 short write or disk full, 150
// write-protected, 152 not ready, 160 write fault, 161 read fault, 162 anything else.

// An open file of the system: a descriptor, or a handle, as an integer.
using FileHandle = intptr_t;

enum class FileAccess { kReadOnly, kReadWrite };
enum class FileLock { kShared, kExclusive };

// Returned by LockFile without waiting when another run holds a lock that excludes this one.
constexpr uint16_t kLockBusy = 0xFFFE;
// Returned by LockFile when the break key ended the wait.
constexpr uint16_t kBreakWhileLocking = 0xFFFF;

// Opens an existing file; it is never created.
uint16_t OpenExistingFile(const char* name, FileAccess access, FileHandle* handle);
// Opens the file for reading and writing, creating it (mode 0666 less the umask) when it is
// missing; made_new tells whether it was, since a new directory entry must be flushed too.
uint16_t CreateFile(const char* name, FileHandle* handle, bool* made_new);
// Takes the lock on an open file. Without wait, a lock that another run holds gives kLockBusy at
// once; with wait, the call waits for it. A break raised before the call or during the wait gives
// kBreakWhileLocking.
uint16_t LockFile(FileHandle handle, FileLock lock, bool wait);
// Cuts a regular file to length 0; a device is left as it is.
uint16_t TruncateFile(FileHandle handle);
uint16_t PositionFile(FileHandle handle, int64_t offset);
// Transfers exactly length bytes at the current position, continuing partial transfers. A read
// that meets the end of the file gives 100, a write that stays short 101. A write once started is
// not cut short by the signals that end a run.
uint16_t ReadFile(FileHandle handle, void* buffer, int length);
uint16_t WriteFile(FileHandle handle, const void* buffer, int length);
// Flushes written data to the disk, and with flush_directory the directory entry of the file too
// (the current directory's). A file that is not a regular file needs no flush.
uint16_t FlushFile(FileHandle handle, bool flush_directory);
uint16_t CloseFile(FileHandle handle);
