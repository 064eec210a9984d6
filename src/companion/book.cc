#include "companion/book.h"

#include "run/tool_report.h"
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
  OpenResult result = OpenDayBookFile(access, lock);
  if (result == OpenResult::kBusy) {
    Complain(name, 0, Translate("waiting for another kalvet to finish with it"));
    result = WaitForDayBookFile(lock) ? OpenResult::kOpen : OpenResult::kFailed;
  }
  const bool opened = result == OpenResult::kOpen;
  FileStatus facts{};
  if (opened) {
    ErrorNumber = StatusOfFile(TheDayBookFile.handle, &facts);
    CheckIo(kCheckBookFacts);
  }
  if (!(opened ? facts.regular : RegularIfThere(name))) {
    Fail(name, Translate("not a day book: not a regular file"));
  }
  if (!opened) FailToOpen(name, DayBookOpenFailure);
  if (facts.size < DayBookFileSize) {
    ToolMessage message{};
    AppendFormat(message, Translate("not a day book: %1$s bytes, where a day book has %2$s"),
                 DecimalOf(facts.size).text, DecimalOf(DayBookFileSize).text);
    Fail(name, message);
  }
  return facts;
}
