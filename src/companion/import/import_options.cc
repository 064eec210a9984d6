/*
 * Turns the words of the command line into one ImportOptions in a single pass, starting from
 * zeroed fields and the default book name. Operands are gathered in the order given, while a
 * repeated --book or --category replaces the earlier value. A word that is neither an operand nor
 * one of this command's own options goes to TakeCommonWord together with the help text. The book
 * and the operands are kept as named, with no file opened here.
 */
#include "companion/import/import_options.h"

#include <cstring>

#include "companion/base/companion_report.h"
#include "companion/base/options.h"
#include "platform/companion.h"
#include "store/calendar.h"
#include "store/day_book_file.h"

namespace {

// The book's name, the 60 bytes and the letters A, B and C are spelled out in these texts, apart
// from the code that applies them, so a change to either has to be made in both.
constexpr HelpText kHelp = {
    Translatable(
        "Usage: kalvet-import [--book=FILE] [--merge] [--category=A|B|C] [--encoding=NAME]\n"
        "                     [FILE|FOLDER|-]...\n"),
    Translatable(
        "Adds the notes of each FILE (standard input if none is named, or -) to the day book\n"
        "KALVET.DAT in the current directory, each as kalvet A19680501:text adds one; all of\n"
        "them or, if anything is wrong, none. A file is told by its content:\n"),
    Translatable("  CSV         kalvet-export's columns, named by the first line in any order: "
                 "month,\n"
                 "              day, category, year, text, and number, which is ignored\n"),
    Translatable("  JSON        kalvet-export --format=json\n"),
    Translatable(
        "  iCalendar   an event of one day, or one that repeats every year on its day, is a\n"
        "              note with its SUMMARY; other events, tasks and journal entries are\n"
        "              skipped and counted\n"),
    Translatable("  vCard       each birthday and anniversary is a note with the contact's name\n"),
    Translatable(
        "A FOLDER gives every .ics and .vcf file in it, as calendar programs keep them. A text\n"
        "longer than the 60 bytes of a note is cut at a character, and said so.\n"),
    kHelpGap,
    Translatable("  --book=FILE      add to the day book FILE instead of KALVET.DAT\n"),
    Translatable(
        "  --merge          add only the notes that the book does not hold yet: a note whose\n"
        "                   day has a note with the same category, year and text is skipped\n"),
    Translatable(
        "  --category=A|B|C the category of calendar and address book notes whose event names\n"
        "                   none of A, B and C in its CATEGORIES (A if not given)\n"),
    Translatable(
        "  --encoding=NAME  read CSV in the character set NAME (an iconv name such as CP932 or\n"
        "                   EUC-JP) instead of the locale's; a file that begins with a UTF-8\n"
        "                   byte order mark is UTF-8, and iCalendar, vCard and JSON always are\n"),
    Translatable("  -h, --help       show this help and exit\n"),
    Translatable("  --version        show the version and exit\n"),
};

}  // namespace

ImportOptions ParseImportOptions(int argc, char** argv) {
  ImportOptions options{};
  options.book = DayBookFileName;
  CommandLine line;
  StartCommandLine(line, argc, argv);
  for (CommandWord word = NextWord(line); word.kind != WordKind::kEnd; word = NextWord(line)) {
    if (word.kind == WordKind::kOperand) {
      // Tested before the store below, so the last index written is 255 and the 257th operand ends
      // the run. The message spells out 256 and must change along with kMaxOperands.
      if (options.operand_count == kMaxOperands) {
        UsageError(Translate("more than 256 FILEs: '%s'"), word.text);
      }
      if (strcmp(word.text, "-") == 0) {
        // Standard input is read once, to its end: a second "-" would read nothing.
        if (options.standard_input)
          UsageError(Translate("'-' named twice: standard input is read once"), nullptr);
        options.standard_input = true;
      }
      // "-" is stored too, which keeps its place among the files.
      options.operands[options.operand_count++] = word.text;
    } else if (IsOption(word, "merge") && word.value == nullptr) {
      // With a value, as in --merge=x, the word fails this test and falls through to
      // TakeCommonWord.
      options.merge = true;
    } else if (IsOption(word, "book")) {
      options.book = TakeValue(line, word);
    } else if (IsOption(word, "category")) {
      const char* value = TakeValue(line, word);
      // The value must be exactly one character: "AB" gives 0, and so does an empty value, whose
      // value[1] is never read because value[0] is tested first.
      options.category = value[0] != '\0' && value[1] == '\0' ? CategoryOfLetter(value[0]) : 0;
      if (options.category == kEmptySlot) {
        UsageError(Translate("--category=%s: A, B or C"), value);
      }
    } else {
      // Starts from the encoding read so far: the copy back after the call would otherwise lose it
      // when a later common word is not --encoding.
      CommonOptions common = {options.encoding, nullptr};
      TakeCommonWord(line, word, kHelp, common);
      options.encoding = common.encoding;
    }
  }
  // Without --category the field is still zero, and without operands operand_count is 0 and
  // standard_input false; the caller has to apply the defaults that the help promises for both.
  return options;
}
