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

// The context of the opening's notices and reports: the book's name, which each message names.
const char* BookName(const void* context) {
  return static_cast<const char*>(context);
}

// A companion says on standard error that it waits, and why a book cannot be opened.
void SayWaiting(const void* context) {
  Complain(BookName(context), 0, Translate("waiting for another kalvet to finish with it"));
}
void FailToOpenBook(const void* context, uint16_t error_number) {
  if (!RegularIfThere(BookName(context))) FailAsNoRegularFile(BookName(context));
  FailToOpen(BookName(context), CompanionOpenError(BookName(context), error_number));
}
// A book to change that is not there: kalvet NEW makes one.
void FailToOpenBookToChange(const void* context, uint16_t error_number) {
  if (!RegularIfThere(BookName(context))) FailAsNoRegularFile(BookName(context));
  if (error_number == kNoSuchFileError) {
    Fail(BookName(context),
         Translate("cannot open: no such file; 'kalvet NEW' makes an empty day book"));
  }
  FailToOpen(BookName(context), CompanionOpenError(BookName(context), error_number));
}
void FailAsReplaced(const void* context) {
  Fail(BookName(context), Translate("replaced by another file while in use; nothing was changed"));
}
// A companion's change is of many days: written without its journal, a run cut short would leave
// some of them changed and a run again would double them. Where the journal cannot be made, the
// run ends before the first record is written.
[[noreturn]] void NoJournalComplaint(const void* context) {
  Fail(BookName(context),
       Translate("cannot make the journal beside it (the disk is full, or its folder "
                 "may not be written); nothing was changed: make room there, or let "
                 "its folder be written, and run again"));
}
// A failed file operation on the book is told as "PROGRAM: FILE: what failed", instead of the
// runtime error line; the terminal is restored already.
[[noreturn]] void ComplainOfFileFailure(const void* context, uint16_t error_number, CheckPlace) {
  Complain(BookName(context), 0, FileErrorText(error_number));
  EndProcess(kCompanionFailure);
}

}  // namespace

DayBook OpenBook(const char* name, BookUse use, FileStatus* facts) {
  // A companion opens one book a run, and its workspace is the run's.
  static JournalWorkspace journal_workspace;
  const BookOpening& how = kBookOpenings[static_cast<int>(use)];
  const IoFailureEnding ending = {ComplainOfFileFailure, name};
  const DayBookOpening opening = {
      .name = name,
      .access = how.access,
      .lock = how.lock,
      .never_repair = how.never_repair,
      .context = name,
      .waiting_notice = SayWaiting,
      .no_journal_notice = NoJournalComplaint,
      .report_failure = use == BookUse::kChange ? FailToOpenBookToChange : FailToOpenBook,
      .report_replaced = FailAsReplaced,
      .io_failure_ending = ending,
      .journal_workspace = &journal_workspace};
  DayBook book = OpenDayBook(opening);
  *facts = FileStatus{};
  CheckIo(StatusOfFile(book.handle, facts), kCheckBookFacts, ending);
  if (!facts->regular) FailAsNoRegularFile(name);
  if (facts->size < DayBookFileSize) {
    Fail(name, Translate("not a day book: %1$s bytes, where a day book has %2$s"),
         DecimalOf(facts->size).text, DecimalOf(DayBookFileSize).text);
  }
  return book;
}
