#include "companion/base/options.h"

#include <cstring>

#include "companion/base/output.h"
#include "platform/charset.h"
#include "platform/charset_names.h"
#include "platform/companion.h"
#include "platform/terminal.h"

void StartCommandLine(CommandLine& line, int argc, char** argv) {
  line = {argc, argv, 1, false};
}

CommandWord NextWord(CommandLine& line) {
  if (line.next >= line.argc) return {WordKind::kEnd, nullptr, nullptr, 0, nullptr};
  const char* text = line.argv[line.next++];
  if (!line.options_ended && strcmp(text, "--") == 0) {
    line.options_ended = true;
    return NextWord(line);
  }
  if (line.options_ended || text[0] != '-' || text[1] == '\0') {
    return {WordKind::kOperand, text, nullptr, 0, nullptr};
  }
  if (text[1] != '-') {
    // A short option: -h is --help; any other is named as it was written, and matches no long
    // option.
    if (strcmp(text, "-h") == 0) return {WordKind::kOption, text, "help", 4, nullptr};
    return {WordKind::kOption, text, text, static_cast<int>(strlen(text)), nullptr};
  }
  const char* name = text + 2;
  const char* equals = strchr(name, '=');
  const int length =
      equals != nullptr ? static_cast<int>(equals - name) : static_cast<int>(strlen(name));
  return {WordKind::kOption, text, name, length, equals != nullptr ? equals + 1 : nullptr};
}

bool IsOption(const CommandWord& word, const char* name) {
  return word.kind == WordKind::kOption && static_cast<int>(strlen(name)) == word.name_length &&
         strncmp(word.name, name, static_cast<size_t>(word.name_length)) == 0;
}

const char* TakeValue(CommandLine& line, const CommandWord& word) {
  if (word.value != nullptr) return word.value;
  if (line.next < line.argc) return line.argv[line.next++];
  UsageError(Translate("option '%s' needs a value"), word.text);
}

void TakeCommonWord(CommandLine& line, const CommandWord& word, const HelpText& help,
                    CommonOptions& options) {
  if (word.kind == WordKind::kOperand) {
    if (options.file != nullptr) UsageError(Translate("more than one FILE: '%s'"), word.text);
    options.file = word.text;
  } else if (IsOption(word, "help")) {
    ShowHelp(help);
  } else if (IsOption(word, "version")) {
    ShowVersion();
  } else if (IsOption(word, "encoding")) {
    options.encoding = TakeValue(line, word);
  } else {
    UsageError(Translate("unknown option '%s'"), word.text);
  }
}

void UsageError(const char* format, const char* first, const char* second) {
  Complain(nullptr, 0, format, first, second);
  CompanionMessage hint{};
  AppendFormat(hint, Translate("Try '%s --help' for more information."), CompanionName());
  AppendBytes(hint, "\n", 1);
  WriteErrorOutput(hint.bytes, hint.length);
  EndProcess(kCompanionUsage);
}

void ShowHelp(const HelpText& help) {
  // In the locale's character set, as every translated message is.
  SetOutputCharset(LocaleCharset());
  // The pieces gathered and written at once; what would not fit is written first.
  char text[8192];
  int length = 0;
  for (const char* piece : help.pieces) {
    if (piece == nullptr) break;
    // Each piece is copied before the next is translated: a translation may be held in a buffer
    // that a later one reuses.
    const char* translated = Translate(piece);
    const int piece_length = static_cast<int>(strlen(translated));
    if (length + piece_length > static_cast<int>(sizeof text)) {
      WriteWhole(text, length);
      length = 0;
    }
    if (piece_length > static_cast<int>(sizeof text)) {
      WriteWhole(translated, piece_length);
      continue;
    }
    memcpy(text + length, translated, static_cast<size_t>(piece_length));
    length += piece_length;
  }
  WriteWhole(text, length);
  EndProcess(0);
}

void ShowVersion() {
  CompanionMessage version{};
  AppendString(version, CompanionName());
  AppendString(version, " (kalvet) " KALVET_VERSION "\n");
  WriteWhole(version.bytes, version.length);
  EndProcess(0);
}

CharsetProblem OpenAsciiConverter(const char* to_charset, const char* from_charset,
                                  Converter* converter) {
  *converter = OpenConverter(to_charset, from_charset);
  if (*converter == kNoConverter) return CharsetProblem::kUnknown;
  char ascii[0x7F - 0x20 + 2];
  int count = 0;
  for (int c = 0x20; c < 0x7F; ++c) ascii[count++] = static_cast<char>(c);
  ascii[count++] = '\r';
  ascii[count++] = '\n';
  char converted[4 * sizeof ascii];
  const Conversion done =
      ConvertBytes(*converter, ascii, static_cast<size_t>(count), converted, sizeof converted);
  if (done.stop != ConvertStop::kDone || done.written != static_cast<size_t>(count) ||
      memcmp(ascii, converted, done.written) != 0) {
    return CharsetProblem::kNotAscii;
  }
  // A character beyond ASCII, HIRAGANA LETTER A, in the set that is not CP932.
  const bool to_cp932 = NamesCp932(to_charset);
  const char* other = to_cp932 ? from_charset : to_charset;
  if (NamesCp932(other)) return CharsetProblem::kNone;
  const Converter probe = OpenConverter(other, "CP932");
  if (probe == kNoConverter) return CharsetProblem::kNone;
  const Conversion beyond = ConvertBytes(probe, "\x82\xA0", 2, converted, sizeof converted);
  for (size_t i = 0; i < beyond.written; ++i) {
    if ((converted[i] & 0x80) == 0) return CharsetProblem::kAsciiInOthers;
  }
  return CharsetProblem::kNone;
}

#ifdef KALVET_STATIC
namespace {

// The set as the systems call it where a locale's name calls it otherwise ("ja_JP.eucJP").
const char* UsualCharsetName(const char* name) {
  constexpr const char* kEucJp[] = {"eucJP", "ujis", "EUC_JP"};
  for (const char* alias : kEucJp) {
    if (SameCharsetName(name, alias)) return "EUC-JP";
  }
  return name;
}

}  // namespace
#endif

void RequireCharset(CharsetProblem problem, const char* name) {
  if (problem == CharsetProblem::kUnknown) {
#ifdef KALVET_STATIC
    // The static build converts with its own tables alone: the set may well exist elsewhere. The
    // locale's set is no fault of the command line (FileCharset() is the locale's, by address).
    const char* not_converted = Translate(
        "character set '%s' is not converted by this static build, only UTF-8 and CP932 are");
    if (name == FileCharset()) Fail(nullptr, not_converted, UsualCharsetName(name));
    UsageError(not_converted, name);
#endif
    UsageError(Translate("unknown character set '%s'"), name);
  }
  if (problem == CharsetProblem::kNotAscii) {
    UsageError(Translate("character set '%s' does not write ASCII as ASCII"), name);
  }
  if (problem == CharsetProblem::kAsciiInOthers) {
    UsageError(Translate("character set '%s' writes other characters with ASCII bytes"), name);
  }
}
