#include "services/console.h"

#include <cstring>

#include "platform/terminal.h"
#include "services/numbers.h"
#include "services/run_end.h"

namespace {

// The open statement, at namespace scope as the console it goes to is the process's one: every
// writer of a run adds to the same statement. Statements are short (a usage line, an entry line); a
// longer one is handed to the screen in parts.
constexpr int kStatementCapacity = 256;
char statement[kStatementCapacity];
int statement_length = 0;
// Where the note text stands in the open statement: positions note_start to note_end - 1.
int note_start = 0;
int note_end = 0;

void HandOver() {
  ShowOnConsole(statement, statement_length, {note_start, note_end - note_start});
  statement_length = 0;
  note_start = note_end = 0;
}

// Shows what is collected and examines the break flag, as every shown statement does.
void ShowStatement() {
  HandOver();
  if (BreakRaised()) ApplyBreakRule();
}

// Appends to the statement, handing a full statement to the screen first.
void PutBytes(const char* bytes, int length) {
  if (length <= kStatementCapacity - statement_length) {
    // The common case, a few bytes that fit.
    memcpy(statement + statement_length, bytes, static_cast<size_t>(length));
    statement_length += length;
    return;
  }
  while (length > 0) {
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
  if (count <= 0) return;
  static constexpr char kSpaces[] = "                                ";
  constexpr int kRun = sizeof kSpaces - 1;
  for (; count > 0; count -= kRun) PutBytes(kSpaces, count < kRun ? count : kRun);
}

}  // namespace

void WriteText(const char* bytes, int length, int16_t width) {
  PutSpaces(width - length);
  PutBytes(bytes, length);
}

void WriteNoteText(const char* bytes, int length) {
  // A note longer than the room left goes to the screen in parts, each part with its span.
  while (length > 0) {
    if (statement_length == kStatementCapacity) ShowStatement();
    if (note_end == note_start) note_start = statement_length;
    const int room = kStatementCapacity - statement_length;
    const int count = length < room ? length : room;
    PutBytes(bytes, count);
    note_end = statement_length;
    bytes += count;
    length -= count;
  }
}

void WriteChar(char byte, int16_t width) {
  PutSpaces(width - 1);
  if (statement_length == kStatementCapacity) ShowStatement();
  statement[statement_length++] = byte;
}

void WriteInteger(int32_t value, int16_t width) {
  const Decimal decimal = DecimalOf(value);
  PutSpaces(width - decimal.length);
  PutBytes(decimal.text, decimal.length);
}

uint16_t EndLine() {
  PutBytes("\r\n", 2);
  ShowStatement();
  return 0;
}

uint16_t FlushConsole() {
  ShowStatement();
  return 0;
}

void CloseConsole() {
  HandOver();
}
