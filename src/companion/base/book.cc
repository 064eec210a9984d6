#include "companion/base/book.h"

#include "companion/base/check_places.h"
#include "companion/base/companion_report.h"
#include "platform/companion.h"
#include "platform/terminal.h"

namespace {

// How the book is opened for each use, in the order of BookUse.
struct BookOpening {
  FileAccess access;
  FileLock lock;
  bool never_repair;
};
constexpr BookOpening kBookOpenings[] = {
    {FileAccess::kReadOnly, FileLock::kShared, false},
    {FileAccess::kReadWrite, FileLock::kExclusive, false},
    {FileAccess::kReadOnly, FileLock::kShared, true},
};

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

// The file layer's number of a file that is not there (platform/file.h).
constexpr uint16_t kNoSuchFileError = 2;

const char* book_name = "";
bool book_to_change = false;  // the run changes the book: one that is missing is made by kalvet NEW

// A companion says on standard error that it waits, and why a book cannot be opened.
void SayWaiting() {
  Complain(book_name, 0, Translate("waiting for another kalvet to finish with it"));
}
void FailToOpenBook(uint16_t error_number) {
  if (!RegularIfThere(book_name)) FailAsNoRegularFile(book_name);
  if (book_to_change && error_number == kNoSuchFileError) {
    Fail(book_name, Translate("cannot open: no such file; 'kalvet NEW' makes an empty day book"));
  }
  FailToOpen(book_name, error_number);
}
void FailAsReplaced() {
  Fail(book_name, Translate("replaced by another file while in use; nothing was changed"));
}
// A companion's change is of many days: written without its journal, a run cut short would leave
// some of them changed and a run again would double them. Where the journal cannot be made, the
// run ends before the first record is written.
[[noreturn]] void NoJournalComplaint() {
  Fail(book_name, Translate("cannot make the journal beside it (the disk is full, or its folder "
                            "may not be written); nothing was changed: make room there, or let "
                            "its folder be written, and run again"));
}
// A failed file operation on the book is told as "PROGRAM: FILE: what failed", instead of the
// runtime error line; the terminal is restored already.
[[noreturn]] void ComplainOfFileFailure(uint16_t error_number, CheckPlace) {
  Complain(book_name, 0, FileErrorText(error_number));
  EndProcess(kCompanionFailure);
}

}  // namespace

DayBook OpenBook(const char* name, BookUse use, FileStatus* facts) {
  // A companion opens one book a run, and its workspace is the run's.
  static JournalWorkspace journal_workspace;
  book_name = name;
  book_to_change = use == BookUse::kChange;
  const BookOpening& how = kBookOpenings[static_cast<int>(use)];
  const DayBookOpening opening = {.name = name,
                                  .access = how.access,
                                  .lock = how.lock,
                                  .never_repair = how.never_repair,
                                  .waiting_notice = SayWaiting,
                                  .no_journal_notice = NoJournalComplaint,
                                  .report_failure = FailToOpenBook,
                                  .report_replaced = FailAsReplaced,
                                  .io_failure_ending = ComplainOfFileFailure,
                                  .journal_workspace = &journal_workspace};
  DayBook book = OpenDayBook(opening);
  *facts = FileStatus{};
  CheckIo(StatusOfFile(book.handle, facts), kCheckBookFacts, ComplainOfFileFailure);
  if (!facts->regular) FailAsNoRegularFile(name);
  if (facts->size < DayBookFileSize) {
    Fail(name, Translate("not a day book: %1$s bytes, where a day book has %2$s"),
         DecimalOf(facts->size).text, DecimalOf(DayBookFileSize).text);
  }
  return book;
}
