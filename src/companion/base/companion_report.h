// How the companion commands speak, as Unix tools do: one line on standard error that names the
// program, then where the fault is (a file, or a file and a line) and what it is, in the user's
// language. A failed file operation is told the same way instead of with the runtime error line.
#pragma once

#include <cstdint>

#include "services/numbers.h"

// Exit statuses: a fault of the input, the book or the output; a wrong command line.
constexpr int kCompanionFailure = 1;
constexpr int kCompanionUsage = 2;

// Marks a text for the message catalogue where it is not translated on the spot (a table);
// Translate it where it is shown.
constexpr const char* Translatable(const char* text) {
  return text;
}

// A message put together from pieces; what does not fit in its 1,023 bytes is dropped.
struct CompanionMessage {
  char bytes[1024];
  int length;
};

void AppendBytes(CompanionMessage& message, const char* bytes, int length);
void AppendString(CompanionMessage& message, const char* text);
void AppendNumber(CompanionMessage& message, int64_t value);
// The bytes as a terminal may be shown them: each control byte (00h-1Fh, 7Fh) as "\xHH", so
// that a file name or a value can never move the cursor, set a title or ring the bell.
void AppendShown(CompanionMessage& message, const char* bytes, int length);
// A (translated) text in which "%s" stands for the values in their order and "%1$s" and "%2$s"
// for the first and the second, so that a translation may put them in its own order; "%%" is
// a percent sign. A missing value is left empty.
void AppendFormat(CompanionMessage& message, const char* format, const char* first,
                  const char* second = nullptr);

// The program named by every message; set at the start of the run.
void NameCompanion(const char* program);
const char* CompanionName();

// Writes "PROGRAM: WHERE:LINE: MESSAGE" and a line end on standard error; without WHERE when it
// is null, without LINE when it is 0. WHERE and the message are shown as AppendShown shows them.
// The message is the (translated) format with its values, as AppendFormat puts them: a text without
// "%" is itself.
void Complain(const char* where, int64_t line, const char* format, const char* first = nullptr,
              const char* second = nullptr);
// A message put together already.
void Complain(const char* where, int64_t line, const CompanionMessage& message);

// Complains, without a line, and ends the run with kCompanionFailure.
[[noreturn]] void Fail(const char* where, const char* format, const char* first = nullptr,
                       const char* second = nullptr);
// "cannot open: " and what the error number of the failed open means, for the file.
[[noreturn]] void FailToOpen(const char* file, uint16_t error_number);

// What the error number of a failed file operation means, translated.
const char* FileErrorText(uint16_t error_number);
