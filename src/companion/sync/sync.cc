#include "companion/sync/sync.h"

#include <cstring>

#include "companion/base/book.h"
#include "companion/base/companion_report.h"
#include "companion/base/day_name.h"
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

namespace {

constexpr const char* kUsage = Translatable(
    "Usage: kalvet-sync [--book=FILE] DIR\n"
    "Brings the day book and the calendar folder DIR into step, both ways. DIR holds one\n"
    ".ics file an event, as khal and vdirsyncer keep a calendar; a note added, changed or\n"
    "deleted on either side since the last sync is added, changed or deleted on the other.\n"
    "A note deleted on one side and changed on the other keeps the change; one changed on\n"
    "both sides is kept in both versions. Events that cannot be notes are left alone.\n"
    "Run 'vdirsyncer sync' before and after it to carry DIR to and from a CalDAV server.\n"
    "\n"
    "  --book=FILE  the day book (KALVET.DAT in the current directory if none is named)\n"
    "  -h, --help   show this help and exit\n"
    "  --version    show the version and exit\n");

constexpr CheckPlace kCheckSyncClose = 0x0340;
constexpr char kTemporaryName[] = ".kalvet-sync.tmp";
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
      ShowHelp(Translate(kUsage));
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

// ---- Names in the folder

const char* folder = "";

struct PathName {
  char text[kMaxFolderName + 2 + kFileNameCapacity];
};
PathName PathOf(const char* name) {
  PathName path;
  const size_t length = strlen(folder);
  memcpy(path.text, folder, length);
  path.text[length] = '/';
  memcpy(path.text + length + 1, name, strlen(name) + 1);
  return path;
}

[[noreturn]] void FailOn(const char* name, uint16_t error) {
  Fail(PathOf(name).text, FileErrorText(error));
}

void Check(const char* name, uint16_t error) {
  if (error != 0) FailOn(name, error);
}

bool EndsWith(const char* name, const char* end) {
  const size_t length = strlen(name);
  const size_t end_length = strlen(end);
  return length > end_length && memcmp(name + length - end_length, end, end_length) == 0;
}

// ---- Reading

char state_bytes[kSyncStateCapacity + 1];
int state_length;
SyncedNote last[kMaxSyncNotes];
int last_count;

// The pairs of the last sync by the hash of their file's name, so that a file with the bytes it
// had then is known as that note without being read again: an entry is a pair's index plus 1.
constexpr int kPairTableSize = 16384;
static_assert(kPairTableSize >= 2 * kMaxSyncNotes);
int pair_table[kPairTableSize];

int PairSlot(const char* name) {
  return static_cast<int>(FileHash(name, static_cast<int64_t>(strlen(name))) &
                          (kPairTableSize - 1));
}

void IndexLastPairs() {
  for (int i = 0; i < last_count; ++i) {
    int at = PairSlot(last[i].name);
    while (pair_table[at] != 0) at = (at + 1) & (kPairTableSize - 1);
    pair_table[at] = i + 1;
  }
}

// The pair of the last sync whose file this is, unchanged; null for any other.
const SyncedNote* UnchangedPair(const FolderFile& file) {
  for (int at = PairSlot(file.name); pair_table[at] != 0; at = (at + 1) & (kPairTableSize - 1)) {
    const SyncedNote& pair = last[pair_table[at] - 1];
    if (strcmp(pair.name, file.name) == 0) return pair.hash == file.hash ? &pair : nullptr;
  }
  return nullptr;
}

FolderFile files[kMaxFolderFiles];
int file_count;
char file_bytes[kMaxFileBytes + 1];
IncomingNote file_notes[2];
ImportReport file_report;  // the files' problems, told as the import tells them

// The file's kind by its iCalendar: one event that is a note, and nothing else.
void ReadKind(FolderFile& file, int64_t length) {
  IncomingNotes notes{};
  notes.notes = file_notes;
  notes.capacity = 2;
  ReadIcsText(file_bytes, length, notes);
  int skipped = 0;
  for (const int count : notes.skipped) skipped += count;
  if (notes.problem_count > 0) {
    // What the import would refuse (a character that CP932 lacks, bytes that are no UTF-8): left
    // as it is, and seen as unchanged, so that its note, if it has one, stays in the book.
    const PathName path = PathOf(file.name);
    ReportIncomingProblems(file_report, path.text, notes);
    Complain(path.text, 0, Translate("left as it is, and not synced"));
    file.kind = FileKind::kUnread;
  } else if (notes.count == 1 && skipped == 0) {
    file.kind = FileKind::kNote;
    file.day_index = file_notes[0].day_index;
    file.note = CleanNote(file_notes[0].slot);
  } else {
    file.kind = FileKind::kOther;
  }
}

// Reads the file; false for one that is no plain file.
bool ReadFolderFile(FolderFile& file) {
  const PathName path = PathOf(file.name);
  FileHandle handle = -1;
  const uint16_t error = OpenExistingFile(path.text, FileAccess::kReadOnly, &handle);
  Check(file.name, error);
  FileStatus status{};
  Check(file.name, StatusOfFile(handle, &status));
  if (!status.regular) {
    Check(file.name, CloseFile(handle));
    return false;
  }
  file.kind = FileKind::kUnread;
  if (status.size > kMaxFileBytes) {
    Complain(path.text, 0, Translate("larger than 1 MiB; left as it is, and not synced"));
    file.hash = 0;
  } else {
    // The size may change under the read: what is there is read, to its end.
    int64_t length = 0;
    for (;;) {
      int got = 0;
      Check(file.name, ReadSomeBytes(handle, file_bytes + length,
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
      file.hash = FileHash(file_bytes, length);
      if (const SyncedNote* pair = UnchangedPair(file)) {
        file.kind = FileKind::kNote;
        file.day_index = pair->day_index;
        file.note = pair->note;
      } else {
        ReadKind(file, length);
      }
    }
  }
  Check(file.name, CloseFile(handle));
  return true;
}

void ReadFolder() {
  FolderListing listing{};
  const uint16_t error = OpenFolder(folder, &listing);
  if (error != 0) FailToOpen(folder, error);
  for (const char* name = NextFolderName(&listing); name != nullptr;
       name = NextFolderName(&listing)) {
    // What khal and vdirsyncer read: the files whose names end in .ics.
    const size_t length = strlen(name);
    if (!EndsWith(name, ".ics") || length >= kFileNameCapacity) continue;
    if (file_count == kMaxFolderFiles) {
      CloseFolder(&listing);
      CompanionMessage message{};
      AppendFormat(message, Translate("more than %s .ics files; nothing was synced"),
                   DecimalOf(kMaxFolderFiles).text);
      Fail(folder, message);
    }
    FolderFile& file = files[file_count++];
    memcpy(file.name, name, length + 1);
  }
  CloseFolder(&listing);
  // Each file read, but folders (links followed) and what is no plain file, which vdirsyncer
  // passes over too.
  int kept = 0;
  for (int i = 0; i < file_count; ++i) {
    if (IsFolder(PathOf(files[i].name).text)) continue;
    if (kept != i) files[kept] = files[i];
    if (ReadFolderFile(files[kept])) ++kept;
  }
  file_count = kept;
}

int ReadLastSync(const BookIdentity& book) {
  FileHandle handle = -1;
  if (!OpenIfThere(PathOf(kSyncStateName).text, &handle)) return 0;
  int length = 0;
  for (;;) {
    int got = 0;
    Check(kSyncStateName, ReadSomeBytes(handle, state_bytes + length,
                                        static_cast<int>(sizeof state_bytes) - length, &got));
    length += got;
    if (got == 0 || length == static_cast<int>(sizeof state_bytes)) break;
  }
  Check(kSyncStateName, CloseFile(handle));
  state_length = length;
  int count = 0;
  const SyncStateRead read = length > kSyncStateCapacity
                                 ? SyncStateRead::kDamaged
                                 : DecodeSyncState(state_bytes, length, book, last, &count);
  if (read == SyncStateRead::kDamaged) {
    Complain(PathOf(kSyncStateName).text, 0,
             Translate("the record of the last sync is damaged; the book and the folder are "
                       "merged as at a first sync, nothing deleted"));
  } else if (read == SyncStateRead::kOtherBook) {
    Complain(PathOf(kSyncStateName).text, 0,
             Translate("the record of the last sync was made with another book; the book and "
                       "the folder are merged as at a first sync, nothing deleted"));
  }
  return count;
}

DayRecord book[DaysPerFile];
SyncPlan plan;
DayRecord changed[DaysPerFile];
DayRecord changed_as_read[DaysPerFile];
int16_t changed_days[DaysPerFile];

// ---- Writing

// The bytes under the temporary name, flushed, then given the name: a reader finds the old file
// or the whole new one.
void WriteWhole(const char* name, const char* bytes, int length, uint32_t permissions) {
  const PathName temporary = PathOf(kTemporaryName);
  FileHandle handle = -1;
  Check(kTemporaryName, CreateNewFile(temporary.text, permissions, &handle));
  Check(kTemporaryName, WriteFileBytes(handle, bytes, length));
  Check(kTemporaryName, FlushFile(handle));
  Check(kTemporaryName, CloseFile(handle));
  FileHandle none = -1;  // the file under the name is not open
  Check(name, RenameFile(temporary.text, PathOf(name).text, &none));
}

char calendar[kNoteCalendarCapacity];

void WriteFolder(const IcsStamp& stamp, uint32_t permissions) {
  for (int i = 0; i < plan.write_count; ++i) {
    const NewFile& write = plan.writes[i];
    const int length =
        WriteNoteCalendar(write.note, write.day_index, write.occurrence, stamp, calendar);
    WriteWhole(write.name, calendar, length, permissions);
    SyncedNote& pair = plan.pairs[plan.pair_count++];
    pair.day_index = write.day_index;
    pair.note = write.note;
    pair.hash = FileHash(calendar, length);
    memcpy(pair.name, write.name, sizeof pair.name);
  }
  for (int i = 0; i < plan.remove_count; ++i) {
    const char* name = files[plan.removes[i]].name;
    const uint16_t error = RemoveFile(PathOf(name).text);
    if (error != 2) Check(name, error);  // gone already: as good
  }
  if (plan.write_count + plan.remove_count > 0) {
    Check(kTemporaryName, FlushDirectoryOf(PathOf(kTemporaryName).text));
  }
}

void WriteBook(DayBook& day_book) {
  int count = 0;
  for (int day = 0; day < DaysPerFile; ++day) {
    if (!plan.day_changed[day]) continue;
    changed[count] = plan.book[day];
    changed_as_read[count] = book[day];
    changed_days[count++] = static_cast<int16_t>(day);
  }
  if (count > 0) WriteDayRecords(day_book, changed, changed_as_read, changed_days, count);
}

void Tell(const SyncReport& report) {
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
  CompanionMessage message{};
  AppendFormat(message, Translate(kTexts[static_cast<int>(report.kind)]), date.text);
  Complain(PathOf(files[report.file].name).text, 0, message);
}

char new_state[kSyncStateCapacity];

}  // namespace

void RunSync(int argc, char** argv) {
  StartCompanion();
  NameCompanion("kalvet-sync");
  const SyncOptions options = ParseOptions(argc, argv);
  folder = options.folder;

  FileStatus facts;
  DayBook day_book =
      OpenBook(options.book, FileAccess::kReadWrite, FileLock::kExclusive, false, &facts);
  const BookIdentity identity = {facts.device, facts.inode};
  last_count = ReadLastSync(identity);
  IndexLastPairs();
  ReadFolder();
  // A temporary file that an interrupted run left: never a file of the calendar.
  const uint16_t leftover = RemoveFile(PathOf(kTemporaryName).text);
  if (leftover != 0 && leftover != 2) FailOn(kTemporaryName, leftover);
  ReadAllDayRecords(day_book, book);
  MergeSync({book, files, file_count, last, last_count}, plan);

  // What the user must know is told first: a sync cut short and run again finds its own work
  // and has nothing more to tell.
  for (int i = 0; i < plan.report_count; ++i) Tell(plan.reports[i]);

  // From here the sync completes: the break key and the ending signals wait for its end.
  HoldInterrupts();
  WriteBook(day_book);
  WriteFolder(IcsStampOf(facts.modified), facts.permissions);
  // The pairs in the order the merge made them: the same sides give the same record, and a sync
  // with nothing changed writes nothing at all.
  const int length = EncodeSyncState(identity, plan.pairs, plan.pair_count, new_state);
  if (length != state_length || memcmp(new_state, state_bytes, static_cast<size_t>(length)) != 0) {
    WriteWhole(kSyncStateName, new_state, length, facts.permissions);
    Check(kTemporaryName, FlushDirectoryOf(PathOf(kTemporaryName).text));
  }
  CloseDayBook(day_book, kCheckSyncClose);
  EndProcess(0);
}
