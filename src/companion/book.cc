#include "companion/book.h"

#include "run/tool_report.h"
#include "store/day_book_file.h"

namespace {

constexpr CheckPlace kCheckBookFacts = 0x0310;

[[noreturn]] void NotABook(const char* name, const ToolMessage& message) {
  Complain(name, 0, message);
  ExitProcess(kToolFailure);
}

}  // namespace

FileStatus OpenBook(const char* name, FileAccess access, FileLock lock) {
  BindDayBookFile(name);
  ReportFileFailuresOf(name);
  OpenResult result = OpenDayBookFile(access, lock);
  if (result == OpenResult::kBusy) {
    Complain(name, 0, Translate("waiting for another kalvet to finish with it"));
    result = WaitForDayBookFile(lock) ? OpenResult::kOpen : OpenResult::kFailed;
  }
  ToolMessage message{};
  if (result == OpenResult::kFailed) {
    // A directory or a device that cannot be opened as a book is named for what it is.
    FileHandle probe = -1;
    FileStatus status{};
    if (OpenIfThere(name, &probe)) {
      const bool regular = StatusOfFile(probe, &status) != 0 || status.regular;
      CloseFile(probe);
      if (!regular) {
        AppendString(message, Translate("not a day book: not a regular file"));
        NotABook(name, message);
      }
    }
    AppendFormat(message, Translate("cannot open: %s"), FileErrorText(DayBookOpenFailure));
    NotABook(name, message);
  }
  FileStatus facts{};
  ErrorNumber = StatusOfFile(TheDayBookFile.handle, &facts);
  CheckIo(kCheckBookFacts);
  if (!facts.regular) {
    AppendString(message, Translate("not a day book: not a regular file"));
    NotABook(name, message);
  }
  if (facts.size < DayBookFileSize) {
    AppendFormat(message, Translate("not a day book: %1$s bytes, where a day book has %2$s"),
                 DecimalOf(facts.size).text, DecimalOf(DayBookFileSize).text);
    NotABook(name, message);
  }
  return facts;
}
