/*
 * Builds one-line messages in a fixed buffer and writes them to standard error, ending the process
 * where the fault is final. The pieces go through AppendBytes, which alone enforces the size limit
 * while text is added. Complain first fills in the format, then escapes the result into a second
 * buffer behind the program's name and the place. Fail and FailToOpen go through the same path
 * before they end the run, and FileErrorText supplies the wording for file layer numbers.
 */
#include "companion/base/companion_report.h"

#include <cstring>

#include "platform/companion.h"
#include "platform/terminal.h"
#include "services/run_end.h"

namespace {

// The program that every message names, as a process's name is: set once, at the start of the
// run, before anything is said, and the same for all that the process says.
const char* companion_name = "kalvet";

struct ErrorText {
  uint16_t number;
  const char* text;
};

// The error numbers of the file layer (platform/file.h).
constexpr ErrorText kErrorTexts[] = {
    {2, Translatable("no such file")},
    {3, Translatable("no such directory")},
    {4, Translatable("too many open files")},
    {5, Translatable("permission denied")},
    {6, Translatable("bad file descriptor")},
    {100, Translatable("the file ends too early")},
    {101, Translatable("no space left on the device")},
    {150, Translatable("read-only file system")},
    {152, Translatable("no such device")},
    {160, Translatable("input/output error while writing")},
    {161, Translatable("input/output error while reading")},
    {kLinkLoop, Translatable("a loop of symbolic links")},
    {kNotAFolder, Translatable("not a folder")},
};

}  // namespace

// Cuts by bytes, so a character of several bytes may be split at the limit. With length at 1020
// the room is 3, and a piece of 5 bytes adds its first 3. No terminator is written: readers must
// go by length.
void AppendBytes(CompanionMessage& message, const char* bytes, int length) {
  const int room = static_cast<int>(sizeof message.bytes) - 1 - message.length;
  const int count = length < room ? length : room;
  if (count <= 0) return;
  memcpy(message.bytes + message.length, bytes, static_cast<size_t>(count));
  message.length += count;
}

void AppendString(CompanionMessage& message, const char* text) {
  AppendBytes(message, text, static_cast<int>(strlen(text)));
}

void AppendNumber(CompanionMessage& message, int64_t value) {
  AppendString(message, DecimalOf(value).text);
}

void AppendShown(CompanionMessage& message, const char* bytes, int length) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  int run = 0;
  for (int i = 0; i < length; ++i) {
    // Unsigned, because bytes from 80h up would be negative in a signed char, pass for control
    // bytes and break up multibyte characters. 1Bh becomes "\x1B": its high half picks '1', its
    // low half 'B'.
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x20 && byte != 0x7F) continue;
    AppendBytes(message, bytes + run, i - run);
    const char escape[4] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0xF]};
    AppendBytes(message, escape, 4);
    run = i + 1;
  }
  AppendBytes(message, bytes + run, length - run);
}

// Text between placeholders is copied in runs, from run up to p. Values are inserted as they are,
// so a '%' within one is not read as a placeholder.
void AppendFormat(CompanionMessage& message, const char* format, const char* first,
                  const char* second) {
  const char* values[2] = {first, second};
  int next = 0;
  const char* run = format;
  const char* p = format;
  while (*p != '\0') {
    if (*p != '%') {
      ++p;
      continue;
    }
    AppendBytes(message, run, static_cast<int>(p - run));
    int which = -1;
    if (p[1] == 's') {
      // Only a plain "%s" moves next on; numbered ones leave it alone. A third "%s" gets index 2
      // and adds nothing.
      which = next++;
      p += 2;
    } else if ((p[1] == '1' || p[1] == '2') && p[2] == '$' && p[3] == 's') {
      which = p[1] - '1';
      p += 4;
    } else if (p[1] == '%') {
      AppendBytes(message, "%", 1);
      p += 2;
    } else {
      // An unknown placeholder, or a '%' at the very end, stays as text: just the '%' is taken
      // here, so the scan cannot step over the terminator.
      AppendBytes(message, p, 1);
      p += 1;
    }
    if (which >= 0 && which < 2 && values[which] != nullptr) AppendString(message, values[which]);
    run = p;
  }
  AppendBytes(message, run, static_cast<int>(p - run));
}

void NameCompanion(const char* program) {
  // Keeps the pointer, not a copy: the string must outlive every later message.
  companion_name = program;
}

const char* CompanionName() {
  return companion_name;
}

void Complain(const char* where, int64_t line, const char* format, const char* first,
              const char* second) {
  CompanionMessage message{};
  AppendFormat(message, format, first, second);
  Complain(where, line, message);
}

void Complain(const char* where, int64_t line, const CompanionMessage& message) {
  CompanionMessage out;
  out.length = 0;
  AppendString(out, companion_name);
  AppendBytes(out, ": ", 2);
  if (where != nullptr) {
    AppendShown(out, where, static_cast<int>(strlen(where)));
    if (line > 0) {
      AppendBytes(out, ":", 1);
      AppendNumber(out, line);
    }
    AppendBytes(out, ": ", 2);
  }
  // Escaping comes after formatting, so control bytes in the values are covered too. Each grows to
  // four bytes, so a message that fitted before may be cut here.
  AppendShown(out, message.bytes, message.length);
  // The line end always fits: AppendBytes keeps the last byte free.
  out.bytes[out.length++] = '\n';
  WriteErrorOutput(out.bytes, out.length);
}

void Fail(const char* where, const char* format, const char* first, const char* second) {
  Complain(where, 0, format, first, second);
  EndProcess(kCompanionFailure);
}

void FailToOpen(const char* file, uint16_t error_number) {
  Fail(file, Translate("cannot open: %s"), FileErrorText(error_number));
}

const char* FileErrorText(uint16_t error_number) {
  for (const ErrorText& entry : kErrorTexts) {
    if (entry.number == error_number) return Translate(entry.text);
  }
  // Numbers missing from the table get this general text, so callers always have something to
  // show.
  return Translate("the system refused the operation");
}
