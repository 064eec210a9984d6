// The command line of a companion command, in the manner of GNU tools: options "--name=value" or
// "--name value", the short option -h (--help), and operands; "--" ends the options, and "-" alone
// is an operand.
#pragma once

#include "companion/base/companion_report.h"
#include "platform/charset.h"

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
  const char* name;   // an option's name, after "--"; a short option other than -h: the word
  int name_length;    // up to "=" or the end
  const char* value;  // after "=", or null
};

void StartCommandLine(CommandLine& line, int argc, char** argv);
CommandWord NextWord(CommandLine& line);
bool IsOption(const CommandWord& word, const char* name);
// The value of an option that takes one: after its "=", or else the next word.
const char* TakeValue(CommandLine& line, const CommandWord& word);

// What every companion takes: one FILE operand at most, and --encoding=NAME; null when not given.
struct CommonOptions {
  const char* encoding;
  const char* file;
};

// A command's --help: its pieces, each a message of the catalogue on its own (the usage, a
// paragraph, an option with its lines), shown one after the other, up to the first null. A new
// option is one new piece, and the others keep their translations.
constexpr int kHelpPieceCapacity = 24;
struct HelpText {
  const char* pieces[kHelpPieceCapacity];
};
// The blank line between the description and the options, which has nothing to translate.
constexpr const char* kHelpGap = "\n";

// A word that is none of the command's own options: the FILE operand, --encoding, --help (shows
// the command's help), --version, or else an unknown option.
void TakeCommonWord(CommandLine& line, const CommandWord& word, const HelpText& help,
                    CommonOptions& options);

// A wrong command line: the message (a translated format and its values, as Complain takes
// them), a hint at --help, and exit status 2.
[[noreturn]] void UsageError(const char* format, const char* first, const char* second = nullptr);
// --help and --version: on standard output, exit status 0.
[[noreturn]] void ShowHelp(const HelpText& help);
[[noreturn]] void ShowVersion();

// Why the character set that --encoding names cannot be used.
enum class CharsetProblem {
  kNone,
  kUnknown,
  kNotAscii,       // ASCII is other bytes in the set (UTF-16, UTF-32)
  kAsciiInOthers,  // other characters are ASCII bytes in the set (ISO-2022-JP, UTF-7)
};

// Opens the conversion from from_charset to to_charset, one of which is CP932. The formats' own
// bytes (digits, letters, punctuation, line ends) are read and written as ASCII, so the conversion
// must turn ASCII into the same ASCII: UTF-8, EUC-JP and Shift_JIS do, UTF-16 does not; and a
// character beyond ASCII must be bytes beyond it, or a comma or a line end of the format could be
// a piece of it: ISO-2022-JP and UTF-7 write them in ASCII bytes.
CharsetProblem OpenAsciiConverter(const char* to_charset, const char* from_charset,
                                  Converter* converter);
// Ends the run with a usage error naming the set when it has a problem; in the static build, the
// locale's set (FileCharset()) that it does not convert ends it with kCompanionFailure.
void RequireCharset(CharsetProblem problem, const char* name);
