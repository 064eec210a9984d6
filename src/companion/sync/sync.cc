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
#include "companion/sync/sync_state.h"
#include "companion/writers/ics_event.h"
#include "platform/companion.h"
#include "platform/file.h"
#include "platform/terminal.h"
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

// The temporary name of an earlier build's runs; a run's own is ".kalvet-sync-NUMBER.tmp".
constexpr char kOldTemporaryName[] = ".kalvet-sync.tmp";
constexpr char kTemporaryStart[] = ".kalvet-sync-";
constexpr char kTemporaryEnd[] = ".tmp";
constexpr int kMaxFileBytes = 1024 * 1024;
constexpr int kMaxFolderName = 4000;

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

// The pairs of the last sync by the hash of their file's name, so that a file with the bytes it
// had then is known as that note without being read again: an entry is a pair's index plus 1.
constexpr int kPairTableSize = 16384;
static_assert(kPairTableSize >= 2 * kMaxSyncNotes);

// A run of the sync: what it read, what it plans and what it writes. Large (some 10 MB), so the
// program keeps it in static storage and hands it down.
struct SyncRun {
  const char* folder;
  // The run's own temporary name in the folder.
  char temporary[40];
  // The book as opened, and whether the record of the last sync is the running user's own: only
  // then may a file of another owner be removed on its word.
  FileStatus book_status;
  bool record_ours;
  // What the folder holds that is no regular file (a link, a FIFO, a device): never read.
  int left_alone;
  // The record of the last sync as read, and its pairs.
  char state_bytes[kSyncStateCapacity + 1];
  int state_length;
  // Of a whole record that counts: its length, for the other books' parts, and the book's part.
  int kept_length;
  SyncStatePart part;
  SyncedNote last[kMaxSyncNotes];
  int last_count;
  int pair_table[kPairTableSize];
  // The folder's .ics files, and the bytes of the one being read.
  FolderFile files[kMaxFolderFiles];
  int file_count;
  char file_bytes[kMaxFileBytes + 1];
  IncomingNote file_notes[2];
  ImportReport file_report;  // the files' problems, told as the import tells them
  // The book as read under the lock, the merge, and the days that it changes.
  DayRecord book[DaysPerFile];
  MergeWork merge;
  SyncPlan plan;
  DayRecord changed[DaysPerFile];
  DayRecord changed_as_read[DaysPerFile];
  int16_t changed_days[DaysPerFile];
  // A new file's bytes, and the record of this sync.
  char calendar[kNoteCalendarCapacity];
  char new_part[kSyncPartCapacity];
  char new_state[kSyncStateCapacity];
};

// ---- Names in the folder

struct PathName {
  char text[kMaxFolderName + 2 + kFileNameCapacity];
};
PathName PathOf(const char* folder, const char* name) {
  PathName path;
  const size_t length = strlen(folder);
  memcpy(path.text, folder, length);
  path.text[length] = '/';
  memcpy(path.text + length + 1, name, strlen(name) + 1);
  return path;
}

[[noreturn]] void FailOn(const char* folder, const char* name, uint16_t error) {
  Fail(PathOf(folder, name).text, FileErrorText(error));
}

void Check(const char* folder, const char* name, uint16_t error) {
  if (error != 0) FailOn(folder, name, error);
}

bool EndsWith(const char* name, const char* end) {
  const size_t length = strlen(name);
  const size_t end_length = strlen(end);
  return length > end_length && memcmp(name + length - end_length, end, end_length) == 0;
}

// ---- Reading

int PairSlot(const char* name) {
  return static_cast<int>(FileHash(name, static_cast<int64_t>(strlen(name))) &
                          (kPairTableSize - 1));
}

void IndexLastPairs(SyncRun& run) {
  for (int i = 0; i < run.last_count; ++i) {
    int at = PairSlot(run.last[i].name);
    while (run.pair_table[at] != 0) at = (at + 1) & (kPairTableSize - 1);
    run.pair_table[at] = i + 1;
  }
}

// The pair of the last sync whose file this is, unchanged; null for any other.
const SyncedNote* UnchangedPair(const SyncRun& run, const FolderFile& file) {
  for (int at = PairSlot(file.name); run.pair_table[at] != 0;
       at = (at + 1) & (kPairTableSize - 1)) {
    const SyncedNote& pair = run.last[run.pair_table[at] - 1];
    if (strcmp(pair.name, file.name) == 0) return pair.hash == file.hash ? &pair : nullptr;
  }
  return nullptr;
}

// The file's kind by its iCalendar: one event that is a note, and nothing else.
void ReadKind(SyncRun& run, FolderFile& file, int64_t length) {
  IncomingNotes notes{};
  notes.notes = run.file_notes;
  notes.capacity = 2;
  ReadIcsText(run.file_bytes, length, notes);
  int skipped = 0;
  for (const int count : notes.skipped) skipped += count;
  if (notes.problem_count > 0) {
    // What the import would refuse (a character that CP932 lacks, bytes that are no UTF-8): left
    // as it is, and seen as unchanged, so that its note, if it has one, stays in the book.
    const PathName path = PathOf(run.folder, file.name);
    ReportIncomingProblems(run.file_report, path.text, notes);
    Complain(path.text, 0, Translate("left as it is, and not synced"));
    file.kind = FileKind::kUnread;
  } else if (notes.count == 1 && skipped == 0) {
    // A character stored other than the file writes it: said when the file is read, which is
    // when it comes in or changes; the file stays as it is.
    if (notes.notice_count > 0) {
      ReportIncomingNotices(run.file_report, PathOf(run.folder, file.name).text, notes);
    }
    file.kind = FileKind::kNote;
    file.day_index = run.file_notes[0].day_index;
    file.note = CleanNote(run.file_notes[0].slot);
  } else {
    file.kind = FileKind::kOther;
  }
}

// Reads the file; false for one that is no regular file (never followed, never read) or gone.
bool ReadFolderFile(SyncRun& run, FolderFile& file) {
  const char* folder = run.folder;
  const PathName path = PathOf(folder, file.name);
  FileHandle handle = -1;
  if (!OpenIfThereUnfollowed(path.text, FileAccess::kReadOnly, &handle)) {
    FileStatus named{};
    const uint16_t error = StatusOfName(path.text, &named);
    if (error == 2) return false;  // gone since the listing
    Check(folder, file.name, error);
    if (!named.regular) {
      ++run.left_alone;  // a link
      return false;
    }
    FileHandle opened = -1;
    Check(folder, file.name, OpenExistingFile(path.text, FileAccess::kReadOnly, &opened));
    handle = opened;
  }
  FileStatus status{};
  Check(folder, file.name, StatusOfFile(handle, &status));
  if (!status.regular) {
    // A folder is passed over, as vdirsyncer does; a FIFO or a device is told.
    if (!IsFolder(path.text)) ++run.left_alone;
    Check(folder, file.name, CloseFile(handle));
    return false;
  }
  file.owner = status.owner;
  file.kind = FileKind::kUnread;
  if (status.size > kMaxFileBytes) {
    Complain(path.text, 0, Translate("larger than 1 MiB; left as it is, and not synced"));
    file.hash = 0;
  } else {
    // The size may change under the read: what is there is read, to its end.
    int64_t length = 0;
    for (;;) {
      int got = 0;
      Check(folder, file.name,
            ReadSomeBytes(handle, run.file_bytes + length,
                          static_cast<int>(kMaxFileBytes + 1 - length), &got));
      if (got == 0 || length + got > kMaxFileBytes) {
        length += got;
        break;
      }
      length += got;
    }
    if (length > kMaxFileBytes) {
      Complain(path.text, 0, Translate("larger than 1 MiB; left as it is, and not synced"));
    } else {
      file.hash = FileHash(run.file_bytes, length);
      if (const SyncedNote* pair = UnchangedPair(run, file)) {
        file.kind = FileKind::kNote;
        file.day_index = pair->day_index;
        file.note = pair->note;
      } else {
        ReadKind(run, file, length);
      }
    }
  }
  Check(folder, file.name, CloseFile(handle));
  return true;
}

// A temporary file that an interrupted run of this user's left: never a file of the calendar.
// Another user's is left alone; the folder's lock keeps every live run's own from being seen.
void RemoveLeftover(const SyncRun& run, const char* name) {
  const size_t length = strlen(name);
  const size_t start = sizeof kTemporaryStart - 1;
  const bool temporary = strcmp(name, kOldTemporaryName) == 0 ||
                         (length > start && memcmp(name, kTemporaryStart, start) == 0 &&
                          EndsWith(name, kTemporaryEnd));
  if (!temporary) return;
  const PathName path = PathOf(run.folder, name);
  FileStatus status{};
  if (StatusOfName(path.text, &status) != 0 || !status.regular || status.owner != RunningUser()) {
    return;
  }
  const uint16_t error = RemoveFile(path.text);
  if (error != 0 && error != 2) FailOn(run.folder, name, error);
}

void ReadFolder(SyncRun& run) {
  const char* folder = run.folder;
  FolderListing listing{};
  const uint16_t error = OpenFolder(folder, &listing);
  if (error != 0) FailToOpen(folder, error);
  for (const char* name = NextFolderName(&listing); name != nullptr;
       name = NextFolderName(&listing)) {
    // What khal and vdirsyncer read: the files whose names end in .ics.
    const size_t length = strlen(name);
    if (!EndsWith(name, ".ics") || length >= kFileNameCapacity) {
      RemoveLeftover(run, name);
      continue;
    }
    if (run.file_count == kMaxFolderFiles) {
      CloseFolder(&listing);
      Fail(folder, Translate("more than %s .ics files; nothing was synced"),
           DecimalOf(kMaxFolderFiles).text);
    }
    FolderFile& file = run.files[run.file_count];
    memcpy(file.name, name, length + 1);
    if (ReadFolderFile(run, file)) ++run.file_count;
  }
  CloseFolder(&listing);
  if (run.left_alone > 0) {
    Complain(folder, 0,
             Translate("%s .ics names that are no regular files (links, FIFOs, devices) are "
                       "left alone"),
             DecimalOf(run.left_alone).text);
  }
}

// Taken as no record: the first-sync merge, nothing deleted, and why.
int NoRecord(const SyncRun& run, const char* why) {
  Complain(PathOf(run.folder, kSyncStateName).text, 0,
           Translate("%s; the book and the folder are merged as at a first sync, nothing "
                     "deleted"),
           why);
  return 0;
}

// The record of the last sync, where it counts as a journal beside the book would: a regular
// file, made by the running user or by one who may write the book; then only for the book it
// names. Any other is none. One that is there but cannot be read stops the run, nothing changed:
// taken as none, a note deleted on one side would come back.
int ReadLastSync(SyncRun& run, const BookIdentity& book) {
  const char* folder = run.folder;
  char* state_bytes = run.state_bytes;
  const PathName path = PathOf(folder, kSyncStateName);
  FileHandle handle = -1;
  if (!OpenIfThereUnfollowed(path.text, FileAccess::kReadOnly, &handle)) {
    FileStatus named{};
    uint16_t error = StatusOfName(path.text, &named);
    if (error == 2) return 0;
    if (error == 0 && !named.regular) {
      return NoRecord(run, Translate("the record of the last sync is no regular file"));
    }
    if (error == 0) error = OpenExistingFile(path.text, FileAccess::kReadOnly, &handle);
    if (error == 0) {
      CloseFile(handle);
      error = 5;
    }
    Fail(path.text,
         Translate("the record of the last sync cannot be read (%s); nothing was synced: let "
                   "it be read, or remove it for a first sync"),
         FileErrorText(error));
  }
  FileStatus status{};
  Check(folder, kSyncStateName, StatusOfFile(handle, &status));
  if (!status.regular || status.links != 1 ||
      (status.owner != RunningUser() && !CouldHaveWrittenBook(status, run.book_status))) {
    Check(folder, kSyncStateName, CloseFile(handle));
    return NoRecord(run, status.regular
                             ? Translate("the record of the last sync was made by a user who "
                                         "may not change the book")
                             : Translate("the record of the last sync is no regular file"));
  }
  run.record_ours = status.owner == RunningUser();
  int length = 0;
  for (;;) {
    int got = 0;
    Check(folder, kSyncStateName,
          ReadSomeBytes(handle, state_bytes + length,
                        static_cast<int>(sizeof run.state_bytes) - length, &got));
    length += got;
    if (got == 0 || length == static_cast<int>(sizeof run.state_bytes)) break;
  }
  Check(folder, kSyncStateName, CloseFile(handle));
  run.state_length = length;
  int count = 0;
  const SyncStateRead read =
      length > kSyncStateCapacity
          ? SyncStateRead::kDamaged
          : DecodeSyncState(state_bytes, length, book, run.last, &count, &run.part);
  if (read != SyncStateRead::kDamaged) run.kept_length = length;
  if (read == SyncStateRead::kDamaged) {
    return NoRecord(run, Translate("the record of the last sync is damaged"));
  }
  if (read == SyncStateRead::kOtherBook) {
    return NoRecord(run, Translate("the record of the last sync was made with another book"));
  }
  // A book that holds none of the notes of the last sync is a book made anew (or emptied): were
  // the record taken, every file of the folder would go.
  bool any_kept = count == 0;
  for (int i = 0; i < count && !any_kept; ++i) {
    for (const EntrySlot& slot : run.book[run.last[i].day_index].slots) {
      if (slot.category != kEmptySlot && SameNote(slot, run.last[i].note)) any_kept = true;
    }
  }
  if (!any_kept) {
    return NoRecord(run, Translate("the book holds none of the notes of the last sync (a new "
                                   "book?)"));
  }
  return count;
}

// ---- Writing

// The bytes under the run's temporary name, flushed, then given the name: a reader finds the old
// file or the whole new one. It is the book's group's where the user may give it; else no one of
// its group may read it, so that no one reads it who may not read the book.
void WriteWhole(const SyncRun& run, const char* name, const char* bytes, int length) {
  const char* folder = run.folder;
  const PathName temporary = PathOf(folder, run.temporary);
  uint32_t permissions = run.book_status.permissions;
  FileHandle handle = -1;
  Check(folder, run.temporary, CreateNewFile(temporary.text, permissions, &handle));
  FileStatus made{};
  Check(folder, run.temporary, StatusOfFile(handle, &made));
  constexpr uint32_t kGroupBits = 060;
  if (made.group != run.book_status.group && GiveFileGroup(handle, run.book_status.group) != 0 &&
      (permissions & kGroupBits) != 0) {
    Check(folder, run.temporary, CloseFile(handle));
    Check(folder, run.temporary, RemoveFile(temporary.text));
    permissions &= ~kGroupBits;
    Check(folder, run.temporary, CreateNewFile(temporary.text, permissions, &handle));
  }
  Check(folder, run.temporary, WriteFileBytes(handle, bytes, length));
  Check(folder, run.temporary, FlushFile(handle));
  Check(folder, run.temporary, CloseFile(handle));
  FileHandle none = -1;  // the file under the name is not open
  Check(folder, name, RenameFile(temporary.text, PathOf(folder, name).text, &none));
}

void WriteFolder(SyncRun& run, const IcsStamp& stamp) {
  const char* folder = run.folder;
  SyncPlan& plan = run.plan;
  char* calendar = run.calendar;
  for (int i = 0; i < plan.write_count; ++i) {
    const NewFile& write = plan.writes[i];
    const int length =
        WriteNoteCalendar(write.note, write.day_index, write.occurrence, stamp, calendar);
    WriteWhole(run, write.name, calendar, length);
    SyncedNote& pair = plan.pairs[plan.pair_count++];
    pair.day_index = write.day_index;
    pair.note = write.note;
    pair.hash = FileHash(calendar, length);
    memcpy(pair.name, write.name, sizeof pair.name);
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
  DayBook day_book =
      OpenBook(options.book, FileAccess::kReadWrite, FileLock::kExclusive, false, &facts);
  const BookIdentity identity = {facts.device, facts.inode, BirthOfFile(day_book.handle)};
  ReadAllDayRecords(day_book, run.book);
  run.last_count = ReadLastSync(run, identity);
  IndexLastPairs(run);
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
  const int part_length =
      EncodeSyncState(identity, run.plan.pairs, run.plan.pair_count, run.new_part);
  const int length = ReplaceSyncPart(run.state_bytes, run.kept_length, run.part, run.new_part,
                                     part_length, run.new_state);
  if (length != run.state_length ||
      memcmp(run.new_state, run.state_bytes, static_cast<size_t>(length)) != 0) {
    WriteWhole(run, kSyncStateName, run.new_state, length);
    Check(folder, run.temporary, FlushDirectoryOf(PathOf(folder, run.temporary).text));
  }
  CloseDayBook(day_book, kCheckSyncClose);
  EndProcess(0);
}
