// The command line of a companion command, in the manner of GNU tools: options "--name=value" or
// "--name value", and operands; "--" ends the options, and "-" alone is an operand.
#pragma once

#include "run/tool_report.h"

struct CommandLine {
  int argc;
  char** argv;
  int next;
  bool options_ended;
};

enum class WordKind { kEnd, kOption, kOperand };

struct CommandWord {
  WordKind kind;
  const char* text;   // the whole word
  const char* name;   // an option's name, after "--"
  int name_length;    // up to "=" or the end
  const char* value;  // after "=", or null
};

void StartCommandLine(CommandLine& line, int argc, char** argv);
CommandWord NextWord(CommandLine& line);
bool IsOption(const CommandWord& word, const char* name);
// The value of an option that takes one: after its "=", or else the next word.
const char* TakeValue(CommandLine& line, const CommandWord& word);

// A wrong command line: the message, a hint at --help, and exit status 2.
[[noreturn]] void UsageError(const ToolMessage& message);
[[noreturn]] void UsageError(const char* text);
// --help and --version: on standard output, exit status 0.
[[noreturn]] void ShowHelp(const char* text);
[[noreturn]] void ShowVersion();
