// The one interface between kalvet and the operating system. Everything the program does to the
// terminal, the keyboard, the signals, the command line and the data file passes through here, so
// that nothing outside src/platform knows the system. All texts that cross it are CP932 bytes; the
// conversion to and from the terminal's character set happens behind it. Each system meets it in
// files of its own, foo-posix.cc and foo-win32.cc; on Windows the terminal is the console.
#pragma once

#include <cstddef>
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
[[noreturn]] void ExitProcess(int status);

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
void WriteConsole(const char* bytes, int length, NoteSpan note);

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

// Opens an existing file; it is never created, and the open never waits (a FIFO included). A
// directory is refused for reading only as for reading and writing.
uint16_t OpenExistingFile(const char* name, FileAccess access, FileHandle* handle);
// Opens an existing file for reading if it can be; false on any failure, whatever its cause. For a
// look that most runs make in vain, where the cause would not change what follows.
bool OpenIfThere(const char* name, FileHandle* handle);
// The same, for reading or for reading and writing, but a symbolic link (on Windows a reparse
// point) under the name is not followed: it gives false, as a missing file does. A directory, a
// FIFO or a device may open, and its status says what it is.
bool OpenIfThereUnfollowed(const char* name, FileAccess access, FileHandle* handle);
// Opens the file for reading and writing, creating it (mode 0666 less the umask) when it is
// missing.
uint16_t CreateFile(const char* name, FileHandle* handle);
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
// Flushes written data to the disk. A file that is not a regular file needs no flush.
uint16_t FlushFile(FileHandle handle);
uint16_t CloseFile(FileHandle handle);

// What the system knows of an open file: what tells it from another, its size, its permission
// bits and its time of change.
struct FileStatus {
  uint64_t device;
  uint64_t inode;
  int64_t size;          // bytes
  int64_t modified;      // time of the last change, in seconds since 1970-01-01 00:00 UTC
  uint32_t permissions;  // the file's read and write bits; 0 where the system has none
  uint32_t owner;        // the owning user and group; kSystemOwner where the system has none
  uint32_t group;
  bool regular;  // a plain file, not a device, a pipe, a directory or a link
};
// The owner that may write every file: root. Windows keeps no owner of this kind, and every file
// counts as the system's own.
constexpr uint32_t kSystemOwner = 0;
uint16_t StatusOfFile(FileHandle handle, FileStatus* status);
// The status of the name itself, a symbolic link (or reparse point) not followed: a link is not
// regular. 2 when nothing is there.
uint16_t StatusOfName(const char* name, FileStatus* status);

// Creates a file that must not exist yet, for reading and writing, with exactly the permission
// bits given; an existing file of that name gives 5.
uint16_t CreateNewFile(const char* name, uint32_t permissions, FileHandle* handle);
// Gives the open file the group given (a member of that group may do so); Windows keeps no
// groups, and does nothing.
uint16_t GiveFileGroup(FileHandle handle, uint32_t group);
uint16_t RemoveFile(const char* name);
// Flushes the directory that holds the named file, so that its creation or removal is on the disk.
uint16_t FlushDirectoryOf(const char* name);

// The name of the file itself when name is a symbolic link (followed to the end), else name as it
// is; at most capacity bytes with the terminating 0. Its separators are "/" (Windows takes them
// as well as backslashes), so that its last part is found the same way on every system.
uint16_t RealFileName(const char* name, char* real, int capacity);

// Holds back the signals that end a run (they take effect at the release), so that a change of the
// file under way is never cut short by them. Holds nest.
void HoldEndingSignals();
void ReleaseEndingSignals();

// ---- The companion commands
//
// kalvet-export and kalvet-import run as Unix filters: they read a named file or standard input,
// write to standard output and tell what went wrong on standard error. They never call
// StartPlatform: the terminal stays as the user set it, and the break key keeps its default
// action, which ends the process at once (harmless while they only read or wait for the lock).

// Sets up a run of a companion command: a standard descriptor that is closed is opened on
// /dev/null, so that no file the run opens can take its place, and a closed pipe on standard
// output is told by WriteOutput rather than by SIGPIPE.
void StartTool();

// Returned by WriteOutput when the reader of standard output has gone (a closed pipe).
constexpr uint16_t kOutputClosed = 0xFFFD;

// Writes all bytes to standard output: 0, kOutputClosed, or the error number of the failure (101
// for a full disk; 6 when the run was started with standard output closed).
uint16_t WriteOutput(const char* bytes, int length);

// Writes the bytes to standard error as they are, ignoring failure.
void WriteErrorOutput(const char* bytes, int length);

// Standard input, for ReadSomeBytes.
constexpr FileHandle kStandardInput = 0;

// Reads what is there, at most capacity bytes, into buffer; *got is 0 at the end of the input.
uint16_t ReadSomeBytes(FileHandle handle, void* buffer, int capacity, int* got);

// Holds back the break key and the signals that end a run until the process ends: from here on
// the run completes whatever is pressed.
void HoldInterrupts();

// Today in the local time zone.
struct CivilDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};
CivilDate LocalToday();

// The message in the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and in the locale's
// character set, from the catalogues installed with the program: beside it (bin/../share/locale),
// else where the build meant to install them; KALVET_LOCALEDIR names another directory of them.
// The message itself when there is no translation.
const char* Translate(const char* message);

// ---- Character sets by name
//
// The companion commands convert between CP932 and any character set that iconv(3) names.

// The locale's character set (LC_ALL, LC_CTYPE, LANG), by the rules of the terminal's: the C and
// POSIX locales count as UTF-8, and every name of Shift_JIS or CP932 gives "CP932".
const char* LocaleCharset();
bool NamesUtf8(const char* charset);
// Shift_JIS by one of its names: its bytes are CP932's, as kalvet's own are.
bool NamesCp932(const char* charset);

// A conversion between two character sets, held open for the run.
using Converter = intptr_t;
constexpr Converter kNoConverter = -1;
// kNoConverter when the system converts no such pair.
Converter OpenConverter(const char* to_charset, const char* from_charset);

// How far a conversion went. A conversion ends where it stops: at the end of the input, at a
// character that has no form in the target set or bytes that are not valid (kInvalid), at a
// character of which only the first bytes are there (kIncomplete), or where the output is full
// (kFull). Every call starts in the initial shift state and returns to it at the end.
enum class ConvertStop { kDone, kInvalid, kIncomplete, kFull };
struct Conversion {
  ConvertStop stop;
  size_t read;     // input bytes converted
  size_t written;  // output bytes
};
Conversion ConvertBytes(Converter converter, const char* in, size_t length, char* out,
                        size_t capacity);
