/*
 * Walks argv one word at a time, with CommandLine holding the position. NextWord sorts a word into
 * option, operand or end, and TakeValue may move the same position on by one more word. The
 * functions that report an error, the help or the version end the process.
 */
#include "companion/options.h"

#include <cstring>

#include "companion/output.h"
#include "platform/platform.h"

#ifndef KALVET_VERSION
// Must be a string literal, since ShowVersion joins it to its neighbours.
#define KALVET_VERSION "0"
#endif

void StartCommandLine(CommandLine& line, int argc, char** argv) {
  // Starts at 1, past the program's name.
  line = {argc, argv, 1, false};
}

CommandWord NextWord(CommandLine& line) {
  if (line.next >= line.argc) return {WordKind::kEnd, nullptr, nullptr, 0, nullptr};
  const char* text = line.argv[line.next++];
  if (!line.options_ended && strcmp(text, "--") == 0) {
    line.options_ended = true;
    // Recurses once at most: a second "--" is an operand.
    return NextWord(line);
  }
  if (line.options_ended || strncmp(text, "--", 2) != 0) {
    return {WordKind::kOperand, text, nullptr, 0, nullptr};
  }
  const char* name = text + 2;
  const char* equals = strchr(name, '=');
  // The first "=" divides: "--book=a=b" gives the name length 4 and the value "a=b".
  const int length =
      equals != nullptr ? static_cast<int>(equals - name) : static_cast<int>(strlen(name));
  return {WordKind::kOption, text, name, length, equals != nullptr ? equals + 1 : nullptr};
}

bool IsOption(const CommandWord& word, const char* name) {
  // Comparing lengths first rules out abbreviations.
  return word.kind == WordKind::kOption && static_cast<int>(strlen(name)) == word.name_length &&
         strncmp(word.name, name, static_cast<size_t>(word.name_length)) == 0;
}

const char* TakeValue(CommandLine& line, const CommandWord& word) {
  // "--book=" has an empty value, not a null one, so no further word is taken.
  if (word.value != nullptr) return word.value;
  if (line.next < line.argc) return line.argv[line.next++];
  ToolMessage message{};
  AppendFormat(message, Translate("option '%s' needs a value"), word.text);
  UsageError(message);
}

void UsageError(const ToolMessage& message) {
  Complain(nullptr, 0, message);
  ToolMessage hint{};
  AppendFormat(hint, Translate("Try '%s --help' for more information."), ToolName());
  AppendBytes(hint, "\n", 1);
  WriteErrorOutput(hint.bytes, hint.length);
  ExitProcess(kToolUsage);
}

void UsageError(const char* text) {
  ToolMessage message{};
  AppendString(message, text);
  UsageError(message);
}

void ShowHelp(const char* text) {
  Emit(text, static_cast<int>(strlen(text)));
  FlushOutput();
  ExitProcess(0);
}

void ShowVersion() {
  ToolMessage version{};
  AppendString(version, ToolName());
  AppendString(version, " (kalvet) " KALVET_VERSION "\n");
  Emit(version.bytes, version.length);
  FlushOutput();
  ExitProcess(0);
}
