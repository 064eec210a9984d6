#include "companion/sync/sync.h"

#include <cstring>

#include "companion/base/book.h"
#include "companion/base/check_places.h"
#include "companion/base/companion_report.h"
#include "companion/base/day_name.h"
#include "companion/base/ics.h"
#include "companion/base/options.h"
#include "companion/readers/ics_reader.h"
#include "companion/readers/import_report.h"
#include "companion/sync/sync_merge.h"
#include "companion/sync/sync_run.h"
#include "companion/sync/sync_state.h"
#include "companion/writers/ics_event.h"
#include "platform/companion.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "platform/users.h"
#include "services/numbers.h"
#include "store/calendar.h"
#include "store/day_book_file.h"
#include "store/journal.h"

namespace {

constexpr HelpText kHelp = {
    Translatable("Usage: kalvet-sync [--book=FILE] DIR\n"),
    Translatable(
        "Brings the day book and the calendar folder DIR into step, both ways. DIR holds one\n"
        ".ics file an event, as khal and vdirsyncer keep a calendar; a note added, changed or\n"
        "deleted on either side since the last sync is added, changed or deleted on the other.\n"),
    Translatable(
        "A note deleted on one side and changed on the other keeps the change; one changed on\n"
        "both sides is kept in both versions. Events that cannot be notes are left alone.\n"),
    Translatable(
        "Run 'vdirsyncer sync' before and after it to carry DIR to and from a CalDAV server.\n"),
    kHelpGap,
    Translatable(
        "  --book=FILE  the day book (KALVET.DAT in the current directory if none is named)\n"),
    Translatable("  -h, --help   show this help and exit\n"),
    Translatable("  --version    show the version and exit\n"),
};

struct SyncOptions {
  const char* book;
  const char* folder;
};

SyncOptions ParseOptions(int argc, char** argv) {
  SyncOptions options = {DayBookFileName, nullptr};
  CommandLine line;
  StartCommandLine(line, argc, argv);
  for (CommandWord word = NextWord(line); word.kind != WordKind::kEnd; word = NextWord(line)) {
    if (word.kind == WordKind::kOperand) {
      if (options.folder != nullptr) UsageError(Translate("more than one DIR: '%s'"), word.text);
      options.folder = word.text;
    } else if (IsOption(word, "book")) {
      options.book = TakeValue(line, word);
    } else if (IsOption(word, "help")) {
      ShowHelp(kHelp);
    } else if (IsOption(word, "version")) {
      ShowVersion();
    } else {
      UsageError(Translate("unknown option '%s'"), word.text);
    }
  }
  if (options.folder == nullptr) UsageError(Translate("no DIR named"), nullptr);
  if (strlen(options.folder) > kMaxFolderName) {
    UsageError(Translate("the name of DIR is longer than %s bytes"),
               DecimalOf(kMaxFolderName).text);
  }
  return options;
}

// ---- Writing

// Creates the file under the temporary name given, with the book's permissions and, where the
// user may give it, the book's group; where that group cannot be given, without the group's bits,
// so that no one reads it who may not read the book.
FileHandle CreateTemporary(const SyncRun& run, const char* temporary_name) {
  const char* folder = run.folder;
  const PathName temporary = PathOf(folder, temporary_name);
  uint32_t permissions = run.book_status.permissions;
  FileHandle handle = -1;
  Check(folder, temporary_name, CreateNewFile(temporary.text, permissions, &handle));
  FileStatus made{};
  Check(folder, temporary_name, StatusOfFile(handle, &made));
  constexpr uint32_t kGroupBits = 060;
  if (made.group != run.book_status.group && GiveFileGroup(handle, run.book_status.group) != 0 &&
      (permissions & kGroupBits) != 0) {
    Check(folder, temporary_name, CloseFile(handle));
    Check(folder, temporary_name, RemoveFile(temporary.text));
    permissions &= ~kGroupBits;
    Check(folder, temporary_name, CreateNewFile(temporary.text, permissions, &handle));
  }
  return handle;
}

// Gives the file under the temporary name the name: in the place of the file there (the record),
// or only where no file has it (a new file, which never takes the place of one that another
// program put under its name since the folder was read). False, the temporary file removed, where
// one had.
bool GiveName(const SyncRun& run, const char* temporary_name, const char* name, bool replace) {
  const char* folder = run.folder;
  const PathName temporary = PathOf(folder, temporary_name);
  const PathName path = PathOf(folder, name);
  if (replace) {
    FileHandle none = -1;  // the file under the name is not open
    Check(folder, name, RenameFile(temporary.text, path.text, &none));
    return true;
  }
  bool taken = false;
  Check(folder, name, RenameToNewName(temporary.text, path.text, &taken));
  if (taken) Check(folder, temporary_name, RemoveFile(temporary.text));
  return !taken;
}

// The bytes under the run's temporary name, flushed, then given the name: a reader finds the old
// file or the whole new one.
bool WriteWhole(const SyncRun& run, const char* name, const char* bytes, int length, bool replace) {
  const char* folder = run.folder;
  const FileHandle handle = CreateTemporary(run, run.temporary);
  Check(folder, run.temporary, WriteFileBytes(handle, bytes, length));
  Check(folder, run.temporary, FlushFile(handle));
  Check(folder, run.temporary, CloseFile(handle));
  return GiveName(run, run.temporary, name, replace);
}

// The name under which the index-th new file of the run is written before it takes its own: the
// run's temporary name with the index before its end, ".kalvet-sync-NUMBER-INDEX.tmp", which an
// interrupted run leaves to the next as it leaves its own.
struct TemporaryName {
  char text[sizeof SyncRun::temporary + 24];
};
TemporaryName TemporaryNameOf(const SyncRun& run, int index) {
  TemporaryName name;
  const size_t stem = strlen(run.temporary) - (sizeof kTemporaryEnd - 1);
  memcpy(name.text, run.temporary, stem);
  name.text[stem] = '-';
  const Decimal digits = DecimalOf(index);
  const size_t digit_count = strlen(digits.text);
  memcpy(name.text + stem + 1, digits.text, digit_count);
  memcpy(name.text + stem + 1 + digit_count, kTemporaryEnd, sizeof kTemporaryEnd);
  return name;
}

// A new file's bytes under its temporary name, closed; flushed here only where the file system
// cannot be flushed whole. Returns what the system tells of the file once written.
FileSeen WriteTemporary(const SyncRun& run, int index, const char* bytes, int length) {
  const char* folder = run.folder;
  const TemporaryName temporary = TemporaryNameOf(run, index);
  const FileHandle handle = CreateTemporary(run, temporary.text);
  Check(folder, temporary.text, WriteFileBytes(handle, bytes, length));
  if (!FileSystemFlushes()) Check(folder, temporary.text, FlushFile(handle));
  FileStatus written{};
  Check(folder, temporary.text, StatusOfFile(handle, &written));
  Check(folder, temporary.text, CloseFile(handle));
  return SeenOf(written);
}

// What the record keeps of a new file under its own name: what the system tells of it now (its
// rename changed its time of change), where it is still the file written; else nothing, and the
// next sync reads it.
FileSeen SeenOfNewFile(const SyncRun& run, const char* name, const FileSeen& written) {
  FileStatus status{};
  if (StatusOfName(PathOf(run.folder, name).text, &status) != 0 || !status.regular) return {};
  const FileSeen now = SeenOf(status);
  const bool same = now.device == written.device && now.inode == written.inode &&
                    now.size == written.size && now.modified_ns == written.modified_ns;
  return same ? now : FileSeen{};
}

// A new file whose name another file took since the folder was read: written again, on its own,
// under the next number that is free; false where none is (the next sync tries again).
bool WriteUnderNextName(SyncRun& run, NewFile& write, const IcsStamp& stamp) {
  const BookDay date = BookDayOf(write.day_index);
  while (write.occurrence < 99) {
    ++write.occurrence;
    const int name_length =
        NoteUid(date.month, date.day, NoteHash(write.note), write.occurrence, write.name);
    memcpy(write.name + name_length, ".ics", 5);
    const int length =
        WriteNoteCalendar(write.note, write.day_index, write.occurrence, stamp, run.calendar);
    if (WriteWhole(run, write.name, run.calendar, length, false)) {
      write.hash = FileHash(run.calendar, length);
      return true;
    }
  }
  return false;
}

// The new files, durable in a few flushes however many they are: each written under a temporary
// name; all of them flushed in one flush of their file system (where it has none, each was
// flushed itself); then each renamed to its own name, the files of deleted notes removed, and
// the folder flushed. Whenever the run ends, each name holds its old file or the whole new one,
// and at worst temporary files are left, which the next run removes.
void WriteFolder(SyncRun& run, const IcsStamp& stamp) {
  const char* folder = run.folder;
  SyncPlan& plan = run.plan;
  for (int i = 0; i < plan.write_count; ++i) {
    NewFile& write = plan.writes[i];
    const int length =
        WriteNoteCalendar(write.note, write.day_index, write.occurrence, stamp, run.calendar);
    run.written[i] = WriteTemporary(run, i, run.calendar, length);
    write.hash = FileHash(run.calendar, length);
  }
  if (plan.write_count > 0 && FileSystemFlushes()) {
    const uint16_t error = FlushFileSystemOf(folder);
    if (error != 0) Fail(folder, FileErrorText(error));
  }
  for (int i = 0; i < plan.write_count; ++i) {
    NewFile& write = plan.writes[i];
    const bool named = GiveName(run, TemporaryNameOf(run, i).text, write.name, false);
    if (!named && !WriteUnderNextName(run, write, stamp)) continue;
    SyncedNote& pair = plan.pairs[plan.pair_count++];
    pair.day_index = write.day_index;
    pair.note = write.note;
    pair.hash = write.hash;
    // A file written again under another name is read at the next sync.
    pair.seen = named ? SeenOfNewFile(run, write.name, run.written[i]) : FileSeen{};
    memcpy(pair.name, write.name, sizeof pair.name);
    pair.name_hash = NameHash(pair.name, static_cast<int>(strlen(pair.name)));
  }
  for (int i = 0; i < plan.remove_count; ++i) {
    const FolderFile& file = run.files[plan.removes[i]];
    // A record that another member wrote never removes a file of another owner: it stays, and
    // the next sync takes it as a file new to the book.
    if (!run.record_ours && file.owner != RunningUser()) continue;
    const char* name = file.name;
    const uint16_t error = RemoveFile(PathOf(folder, name).text);
    if (error != 2) Check(folder, name, error);  // gone already: as good
  }
  if (plan.write_count + plan.remove_count > 0) {
    Check(folder, run.temporary, FlushDirectoryOf(PathOf(folder, run.temporary).text));
  }
}

// Whether this sync's pairs are those of the book's part as read, pair for pair: then the record
// is neither made nor written. What the system tells of the files is left out: a sync with
// nothing changed writes nothing, and what it learnt of them waits for the next record. Speed:
// told by the merge, which kept them, rather than by comparing them.
bool SameAsLastRecord(const SyncRun& run) {
  return run.last_read && run.plan.pairs_as_last && run.plan.pair_count == run.last_count &&
         run.other_count == run.last_other_count &&
         memcmp(run.others, run.last_others,
                static_cast<size_t>(run.other_count) * sizeof(KnownOther)) == 0;
}

// The record with the book's new part, under the run's temporary name, flushed, then given its
// own and the folder flushed. The part's stamp is the time of change that the file system gives
// the new file: after every file of the pairs was looked at.
void WriteRecord(SyncRun& run, const BookIdentity& identity) {
  const char* folder = run.folder;
  const FileHandle handle = CreateTemporary(run, run.temporary);
  FileStatus made{};
  Check(folder, run.temporary, StatusOfFile(handle, &made));
  const int part_length =
      EncodeSyncState(identity, made.changed_ns, run.plan.pairs, run.plan.pair_count, run.new_part,
                      run.others, run.other_count);
  const int length = ReplaceSyncPart(run.state_bytes, run.kept_length, run.part, run.new_part,
                                     part_length, run.new_state);
  Check(folder, run.temporary, WriteFileBytes(handle, run.new_state, length));
  Check(folder, run.temporary, FlushFile(handle));
  Check(folder, run.temporary, CloseFile(handle));
  GiveName(run, run.temporary, kSyncStateName, true);
  Check(folder, run.temporary, FlushDirectoryOf(PathOf(folder, run.temporary).text));
}

void WriteBook(SyncRun& run, DayBook& day_book) {
  const SyncPlan& plan = run.plan;
  int count = 0;
  for (int day = 0; day < DaysPerFile; ++day) {
    if (!plan.day_changed[day]) continue;
    run.changed[count] = plan.book[day];
    run.changed_as_read[count] = run.book[day];
    run.changed_days[count++] = static_cast<int16_t>(day);
  }
  if (count > 0) {
    WriteDayRecords(day_book, run.changed, run.changed_as_read, run.changed_days, count);
  }
}

void Tell(const SyncRun& run, const SyncReport& report) {
  const BookDay day = BookDayOf(report.day_index);
  const MonthDayName date = MonthDayNameOf(day.month, day.day);
  static constexpr const char* kTexts[] = {
      Translatable("changed here, but its note of %s was deleted from the book: the change is "
                   "kept as a note"),
      Translatable("changed here and in the book (%s): both versions are kept as notes"),
      Translatable("not taken: %s would hold more than 20 notes"),
      Translatable("no longer a note of one day (it repeats otherwise, spans days, or is no "
                   "event): its note of %s was deleted from the book"),
  };
  Complain(PathOf(run.folder, run.files[report.file].name).text, 0,
           Translate(kTexts[static_cast<int>(report.kind)]), date.text);
}

// The folder's lock, held to the end of the run: two syncs of one folder, of one book or of two,
// never read or write it at the same time. One that must wait says so, as for the book.
void LockFolder(const char* folder) {
  FileHandle handle = -1;
  const uint16_t error = OpenFolderForLock(folder, &handle);
  if (error != 0) FailToOpen(folder, error);
  if (handle < 0) return;
  uint16_t taken = TakeFileLock(handle, FileLock::kExclusive, false);
  if (taken == kLockBusy) {
    Complain(folder, 0, Translate("waiting for another kalvet-sync to finish with it"));
    taken = TakeFileLock(handle, FileLock::kExclusive, true);
  }
  if (taken == kBreakWhileLocking) EndProcess(kCompanionFailure);
  if (taken != 0) Fail(folder, FileErrorText(taken));
}

}  // namespace

void RunSync(int argc, char** argv) {
  StartCompanion();
  NameCompanion("kalvet-sync");
  const SyncOptions options = ParseOptions(argc, argv);
  // The run, in static storage: it is far too large for the stack, and no heap is used.
  static SyncRun run;
  run.folder = options.folder;
  run.part = {-1, -1};
  const char* folder = run.folder;
  CompanionMessage temporary{};
  AppendFormat(temporary, "%s%s", kTemporaryStart, DecimalOf(RunNumber()).text);
  AppendString(temporary, kTemporaryEnd);
  memcpy(run.temporary, temporary.bytes, static_cast<size_t>(temporary.length));

  LockFolder(folder);
  FileStatus& facts = run.book_status;
  DayBook day_book = OpenBook(options.book, BookUse::kChange, &facts);
  const BookIdentity identity = {facts.device, facts.inode, BirthOfFile(day_book.handle)};
  ReadAllDayRecords(day_book, run.book);
  run.last_count = ReadLastSync(run, identity);
  IndexLastPairs(run);
  IndexLastOthers(run);
  ReadFolder(run);
  MergeSync({run.book, run.files, run.file_count, run.last, run.last_count}, run.merge, run.plan);

  // What the user must know is told first: a sync cut short and run again finds its own work
  // and has nothing more to tell.
  for (int i = 0; i < run.plan.report_count; ++i) Tell(run, run.plan.reports[i]);

  // From here the sync completes: the break key and the ending signals wait for its end.
  HoldInterrupts();
  WriteBook(run, day_book);
  WriteFolder(run, IcsStampOf(facts.modified));
  // The pairs in the order the merge made them: the same sides give the same record, and a sync
  // with nothing changed writes nothing at all.
  if (!SameAsLastRecord(run)) WriteRecord(run, identity);
  CloseDayBook(day_book, kCheckSyncClose);
  EndProcess(0);
}
