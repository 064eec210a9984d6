/*
 * Collects output in one fixed buffer, so that a short statement reaches the screen in one piece.
 * The Write functions pad and append; EndLine and FlushConsole hand the buffer over and then look
 * at the break flag, which ends the run when raised. Normal ends, I/O failures and breaks all go
 * through FinishRun, which shows what is still collected before the process exits.
 */
#include "front/console.h"

#include <cstring>

#include "front/globals.h"
#include "platform/platform.h"

namespace {

// The open statement. Statements are short (a usage line, an entry line); a longer one is handed
// to the screen in parts.
constexpr int kStatementCapacity = 256;
char statement[kStatementCapacity];
int statement_length = 0;

void HandOver() {
  WriteConsole(statement, statement_length);
  statement_length = 0;
}

// Shows what is collected and examines the break flag, as every shown statement does.
void ShowStatement() {
  HandOver();
  if (BreakRaised()) ApplyBreakRule();
}

// Appends to the statement, handing a full statement to the screen first.
void PutBytes(const char* bytes, int length) {
  while (length > 0) {
    // Tested only while bytes remain, so exactly 256 bytes stay collected until one more byte or
    // the end of the statement comes.
    if (statement_length == kStatementCapacity) ShowStatement();
    const int room = kStatementCapacity - statement_length;
    const int count = length < room ? length : room;
    memcpy(statement + statement_length, bytes, static_cast<size_t>(count));
    statement_length += count;
    bytes += count;
    length -= count;
  }
}

void PutSpaces(int count) {
  static constexpr char kSpaces[] = "                                ";
  constexpr int kRun = sizeof kSpaces - 1;
  // A zero or negative count writes nothing, which is why a value wider than its field is shown
  // uncut.
  for (; count > 0; count -= kRun) PutBytes(kSpaces, count < kRun ? count : kRun);
}

bool IsDecimalDigit(char c) {
  return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

[[noreturn]] void FinishRun(int status, bool io_failure, CheckPlace place) {
  RestoreTerminal();
  HandOver();
  // Comes before the failure report: a raised break replaces that report and the caller's status
  // with "^C" and 255.
  if (BreakRaised()) {
    LowerBreak();
    DiscardWaitingKeys();
    WriteConsole("^C\r\n", 4);
    ExitProcess(255);
  }
  if (io_failure) {
    // "Runtime error NNN at 0000:XXXX." and CR LF.
    char line[] = "Runtime error 000 at 0000:0000.\r\n";
    const unsigned number = ErrorNumber;
    // Error 5 is shown as 005. The place goes in from its highest hexadecimal digit: 0x0214 fills
    // offsets 26 to 29 with 0214.
    line[14] = static_cast<char>('0' + number / 100 % 10);
    line[15] = static_cast<char>('0' + number / 10 % 10);
    line[16] = static_cast<char>('0' + number % 10);
    constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 4; ++i) line[26 + i] = kHex[(place >> (12 - 4 * i)) & 0xF];
    WriteStandardOutput(line, static_cast<int>(sizeof line) - 1);
  }
  ExitProcess(status);
}

}  // namespace

int32_t ToNumberOrZero(const char* bytes, int length) {
  int i = 0;
  while (i < length && bytes[i] == ' ') ++i;
  if (i == length) return 0;
  bool negative = false;
  if (bytes[i] == '+' || bytes[i] == '-') {
    negative = bytes[i] == '-';
    ++i;
  }
  if (i == length) return 0;
  uint32_t value = 0;
  if (bytes[i] == '$') {
    ++i;
    if (i == length || HexDigitValue(bytes[i]) < 0) return 0;
    for (; i < length && HexDigitValue(bytes[i]) >= 0; ++i) {
      if (value > 0x0FFFFFFFu) return 0;  // a 1 bit would leave the top
      value = (value << 4) | static_cast<uint32_t>(HexDigitValue(bytes[i]));
    }
  } else {
    if (!IsDecimalDigit(bytes[i])) return 0;
    for (; i < length && IsDecimalDigit(bytes[i]); ++i) {
      const auto digit = static_cast<uint32_t>(bytes[i] - '0');
      // Tested before multiplying, so value cannot wrap. With value 214748364, digit 7 gives the
      // limit 214748364 and passes; digit 8 gives 214748363 and returns 0.
      if (value > (2147483647u - digit) / 10) return 0;  // would exceed 2^31 - 1
      value = value * 10 + digit;
    }
  }
  if (i != length) return 0;
  // Unsigned negation wraps without undefined behaviour: 0xFFFFFFFF becomes 1, and 0x80000000
  // stays itself.
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

Text BlankText(int16_t n) {
  Text text;
  // Capped before the cast to one byte, which would turn 300 into 44.
  text.length = static_cast<uint8_t>(n < 1 ? 0 : n > MaxTextBytes ? MaxTextBytes : n);
  for (int i = 0; i < text.length; ++i) text.bytes[i] = ' ';
  return text;
}

void WriteText(const char* bytes, int length, int16_t width) {
  PutSpaces(width - length);
  PutBytes(bytes, length);
}

void WriteChar(char byte, int16_t width) {
  PutSpaces(width - 1);
  PutBytes(&byte, 1);
}

void WriteInteger(int32_t value, int16_t width) {
  // The decimal form, built from the right: a sign, no leading zeros, a single 0 for zero.
  char digits[11];
  int start = sizeof digits;
  // INT32_MIN has no positive int32_t, so the negation is unsigned: 2147483648, whose ten digits
  // and sign fill all eleven bytes.
  uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  do {
    digits[--start] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) digits[--start] = '-';
  WriteText(digits + start, static_cast<int>(sizeof digits) - start, width);
}

void EndLine() {
  PutBytes("\r\n", 2);
  ShowStatement();
}

void FlushConsole() {
  ShowStatement();
}

void CheckIo(CheckPlace place) {
  if (ErrorNumber == 0) return;
  FinishRun(ErrorNumber & 0xFF, true, place);
}

void EndRun(int status) {
  FinishRun(status, false, CheckPlace{});
}

void ApplyBreakRule() {
  // Lowered first, or FinishRun would find the same break and show "^C" again.
  LowerBreak();
  DiscardWaitingKeys();
  HandOver();
  WriteConsole("^C\r\n", 4);
  EndRun(255);
}

uint8_t ReadKeyByte() {
  const int key = WaitKeyByte();
  if (key == kBreakWhileWaiting) ApplyBreakRule();
  return static_cast<uint8_t>(key);
}

void FlushKeyboard() {
  DiscardWaitingKeys();
}
