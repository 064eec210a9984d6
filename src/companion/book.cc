#include "companion/book.h"

#include "platform/companion.h"
#include "services/companion_report.h"
#include "store/day_book_file.h"
#include "store/journal.h"

namespace {

constexpr CheckPlace kCheckBookFacts = 0x0310;

// False for a file that is there and is no regular file, a directory or a device: one that could
// not be opened as a book is named for what it is.
bool RegularIfThere(const char* name) {
  FileHandle probe = -1;
  FileStatus status{};
  if (!OpenIfThere(name, &probe)) return true;
  const bool regular = StatusOfFile(probe, &status) != 0 || status.regular;
  CloseFile(probe);
  return regular;
}

[[noreturn]] void FailAsNoRegularFile(const char* name) {
  Fail(name, Translate("not a day book: not a regular file"));
}

// A companion says on standard error that it waits, and why a book cannot be opened.
void SayWaiting() {
  Complain(TheDayBookFile.name, 0, Translate("waiting for another kalvet to finish with it"));
}
void FailToOpenBook(uint16_t error_number) {
  if (!RegularIfThere(TheDayBookFile.name)) FailAsNoRegularFile(TheDayBookFile.name);
  FailToOpen(TheDayBookFile.name, error_number);
}
void FailAsReplaced() {
  Fail(TheDayBookFile.name,
       Translate("replaced by another file while in use; nothing was changed"));
}
constexpr BookOpening kOpening = {SayWaiting, FailToOpenBook, FailAsReplaced};

const char* book_name = "";

// A change written without its journal, which could not be made, says so first.
void NoJournalComplaint() {
  Complain(book_name, 0,
           Translate("cannot make the journal beside it; the records are written in place"));
}

}  // namespace

FileStatus OpenBook(const char* name, FileAccess access, FileLock lock) {
  BindDayBookFile(name);
  book_name = name;
  SetNoJournalNotice(NoJournalComplaint);
  ReportFileFailuresOf(name);
  OpenDayBookFile(access, lock, kOpening);
  FileStatus facts{};
  ErrorNumber = StatusOfFile(TheDayBookFile.handle, &facts);
  CheckIo(kCheckBookFacts);
  if (!facts.regular) FailAsNoRegularFile(name);
  if (facts.size < DayBookFileSize) {
    CompanionMessage message{};
    AppendFormat(message, Translate("not a day book: %1$s bytes, where a day book has %2$s"),
                 DecimalOf(facts.size).text, DecimalOf(DayBookFileSize).text);
    Fail(name, message);
  }
  return facts;
}
