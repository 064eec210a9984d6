// The console, the keyboard, the break key and the end of a run on the Windows console.
#include "platform/charset-win32.h"
#include "platform/console_control-win32.h"
#include "platform/cp932.h"
#include "platform/key_decoder-win32.h"
#include "platform/terminal.h"
#include "platform/windows-win32.h"

namespace {

// The console and the keyboard: the console's screen and input when the process has a console,
// else standard error and standard input. Until StartPlatform binds them, standard error.
HANDLE console = INVALID_HANDLE_VALUE;
bool console_bound = false;
bool console_is_screen = false;
HANDLE keyboard = INVALID_HANDLE_VALUE;
bool keyboard_is_console = false;

// The user's input mode, and whether the program's key mode is in force over it. The control
// handler, on its own thread, puts it back too.
DWORD user_input_mode = 0;
volatile LONG key_mode_applied = 0;

volatile LONG break_flag = 0;
// Manual-reset, so that every wait started after the break ends at once.
const HANDLE break_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);

// Held by a record write; the control handler takes it and keeps it when the console closes.
SRWLOCK run_end = SRWLOCK_INIT;

// Decoded key bytes not yet delivered. A held key repeats at most this many bytes at once.
unsigned char pending[32];
int pending_start = 0;
int pending_end = 0;

constexpr UINT kClosedConsoleStatus = 0xC000013A;  // STATUS_CONTROL_C_EXIT, as Windows ends it
constexpr unsigned char kEsc = 27;

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

void PutBackUserMode() {
  if (InterlockedExchange(&key_mode_applied, 0) != 0) SetConsoleMode(keyboard, user_input_mode);
}

void WriteAllWide(HANDLE handle, const wchar_t* characters, DWORD length) {
  while (length > 0) {
    DWORD put = 0;
    if (!WriteConsoleW(handle, characters, length, &put, nullptr) || put == 0) return;
    characters += put;
    length -= put;
  }
}

// Standard error until StartPlatform binds the console; looked up each time, so that a test that
// replaces it is followed.
HANDLE ConsoleHandle(bool* is_screen) {
  if (console_bound) {
    *is_screen = console_is_screen;
    return console;
  }
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode;
  *is_screen = Usable(error) && GetConsoleMode(error, &mode);
  return error;
}

// ---- Keyboard

void Queue(const unsigned char* bytes, int count) {
  for (int i = 0; i < count; ++i) pending[pending_end++] = bytes[i];
}

// Takes the console's waiting input records, none of them waited for, until one gives key bytes.
// False when the input holds no record any more.
bool TakeConsoleInput() {
  for (;;) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(keyboard, &waiting) || waiting == 0) return false;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(keyboard, &record, 1, &got) || got == 0) return false;
    if (record.EventType != KEY_EVENT) continue;
    unsigned char bytes[sizeof pending];
    const int count = KeyBytesOf(record.Event.KeyEvent, bytes, static_cast<int>(sizeof bytes));
    if (count > 0) {
      Queue(bytes, count);
      return true;
    }
  }
}

// The next key byte from the console; a key already there is taken without looking at the break
// flag.
int ConsoleKeyByte() {
  for (;;) {
    if (TakeConsoleInput()) return pending[pending_start++];
    if (BreakRaised()) return kBreakWhileWaiting;
    const HANDLE waits[] = {keyboard, break_event};
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) == WAIT_FAILED) return kEsc;
  }
}

// One byte of a keyboard that is no console: a pipe or a file. Such a run has no console, so no
// break key reaches it, and the read may wait.
int StreamKeyByte() {
  unsigned char byte;
  DWORD got = 0;
  if (!::ReadFile(keyboard, &byte, 1, &got, nullptr) || got == 0) return kEsc;  // its end
  return byte;
}

}  // namespace

BOOL WINAPI OnConsoleControl(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      RaiseBreak();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      // The console is closing, or the user logs off or the system shuts down: the run ends at
      // once, after a record write under way, with the user's mode back. The hold is never given
      // back, so no write starts after this.
      AcquireSRWLockExclusive(&run_end);
      PutBackUserMode();
      ::ExitProcess(kClosedConsoleStatus);
    default:
      return FALSE;
  }
}

void RaiseBreak() {
  InterlockedExchange(&break_flag, 1);
  SetEvent(break_event);
}

HANDLE BreakEvent() {
  return break_event;
}

// While a record write holds it, closing the console waits, so that the run ends after the write
// and never in the middle of it. Holds nest: only the run's own thread holds, the control
// handler's thread only waits.
int run_end_holds = 0;

void HoldEndingSignals() {
  if (run_end_holds++ == 0) AcquireSRWLockExclusive(&run_end);
}

void ReleaseEndingSignals() {
  if (run_end_holds > 0 && --run_end_holds == 0) ReleaseSRWLockExclusive(&run_end);
}

void StartPlatform() {
  // Ctrl-C stays ignored when the run was started with it ignored: Windows then calls no handler.
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  DWORD mode;
  console = OpenConsole(L"CONOUT$");
  if (!Usable(console)) console = GetStdHandle(STD_ERROR_HANDLE);
  console_is_screen = Usable(console) && GetConsoleMode(console, &mode);
  console_bound = true;

  keyboard = OpenConsole(L"CONIN$");
  if (!Usable(keyboard)) keyboard = GetStdHandle(STD_INPUT_HANDLE);
  keyboard_is_console = Usable(keyboard) && GetConsoleMode(keyboard, &user_input_mode);
  if (keyboard_is_console) {
    // Key events as typed, no echo and no line editing; Ctrl-C still goes to the control handler,
    // and the cursor keys come as keys, not as escape sequences.
    const DWORD key_mode =
        (user_input_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                               ENABLE_VIRTUAL_TERMINAL_INPUT)) |
        ENABLE_PROCESSED_INPUT;
    if (SetConsoleMode(keyboard, key_mode)) InterlockedExchange(&key_mode_applied, 1);
  }
}

void RestoreTerminal() {
  PutBackUserMode();
}

void WriteStandardOutput(const char* bytes, int length) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  if (Usable(output)) WriteAll(output, bytes, static_cast<DWORD>(length));
}

void EndProcess(int status) {
  ::ExitProcess(static_cast<UINT>(status));
}

bool BreakRaised() {
  return break_flag != 0;
}

void LowerBreak() {
  InterlockedExchange(&break_flag, 0);
  ResetEvent(break_event);
}

void ShowOnConsole(const char* bytes, int length, NoteSpan note) {
  bool is_screen = false;
  const HANDLE handle = ConsoleHandle(&is_screen);
  if (!Usable(handle)) return;
  const auto size = static_cast<size_t>(length);
  const auto note_start = static_cast<size_t>(note.start);
  const auto note_end = note_start + static_cast<size_t>(note.length);
  if (!is_screen) {
    // A file or a pipe takes the CP932 bytes as they are, as a Shift_JIS terminal does: the
    // control bytes of a note as "?".
    char copy[256];
    for (size_t start = 0; start < size; start += sizeof copy) {
      const size_t end = size - start < sizeof copy ? size : start + sizeof copy;
      MaskNoteControls(bytes, start, end, note_start, note_end, copy);
      WriteAll(handle, copy, static_cast<DWORD>(end - start));
    }
    return;
  }
  // The screen takes characters, whatever its code page. Decoded in pieces that end on a
  // character boundary, so that a pair is never split.
  constexpr size_t kPiece = 128;
  wchar_t out[kPiece + 1];
  size_t start = 0;
  while (start < size) {
    const size_t end = Cp932PieceEnd(bytes, start, size, kPiece);
    WriteAllWide(handle, out,
                 static_cast<DWORD>(Cp932ToWide(bytes, start, end, note_start, note_end, out)));
    start = end;
  }
}

// The console's writes are not held: each statement is shown at once.
void HoldConsole() {}
void ReleaseConsole() {}

int WaitKeyByte() {
  if (pending_start < pending_end) return pending[pending_start++];
  pending_start = pending_end = 0;
  if (!Usable(keyboard)) return kEsc;
  return keyboard_is_console ? ConsoleKeyByte() : StreamKeyByte();
}

void FlushKeyboard() {
  pending_start = pending_end = 0;
  if (keyboard_is_console) FlushConsoleInputBuffer(keyboard);
}
