#include "store/journal.h"

#include <cstring>

#include "platform/ascii.h"
#include "platform/terminal.h"
#include "platform/users.h"
#include "services/run_end.h"
#include "store/check_places.h"
#include "store/crc32.h"

// The journal file, all numbers little-endian: a header, then for each day of the change its
// index and its record before and after the change, then the CRC-32 of everything before it. A
// journal is whole only when its length and its checksum agree with its header. The change is
// complete once the book's new records are on the disk; until then, a journal found by a later
// run means the change may be half done, and its old records are put back.

namespace {

constexpr char kMagic[8] = {'K', 'V', 'J', 'R', 'N', 'L', '0', '2'};

struct JournalHeader {
  char magic[8];
  uint8_t book_size[8];  // the book's length when the change began
  uint8_t count[2];      // the days of the change, 1 to 366
  uint8_t reserved[6];   // 0
};
static_assert(sizeof(JournalHeader) == kJournalHeaderSize);

struct JournalEntry {
  uint8_t day_index[2];
  uint8_t reserved[2];  // 0
  DayRecord old_record;
  DayRecord new_record;
};
static_assert(sizeof(JournalEntry) == kJournalEntrySize);
// Read in place from the workspace's bytes: no member needs more than byte alignment.
static_assert(alignof(JournalHeader) == 1 && alignof(JournalEntry) == 1);

// The journals of the earlier format ("KVJRNL01") held the old records only, so nothing in them
// tells a torn day from one replaced since: they fail the check of the magic and are removed.

constexpr int kTrailerSize = kJournalTrailerSize;

// The sectors of the book's file, which a power loss may leave each old or new.
constexpr int kSectorSize = 512;

void PutLittleEndian(uint8_t* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint64_t GetLittleEndian(const uint8_t* at, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

JournalHeader& HeaderOf(const Journal& j) {
  return *reinterpret_cast<JournalHeader*>(j.workspace->bytes);
}
int EntryCount(const Journal& j) {
  return static_cast<int>(GetLittleEndian(HeaderOf(j).count, 2));
}
int BodySize(int count) {
  return static_cast<int>(sizeof(JournalHeader) +
                          static_cast<size_t>(count) * sizeof(JournalEntry));
}
// The journal's entry i, as written or as read.
JournalEntry* EntryAt(const Journal& j, int i) {
  return reinterpret_cast<JournalEntry*>(j.workspace->bytes + sizeof(JournalHeader)) + i;
}
int16_t EntryDay(const Journal& j, int i) {
  return static_cast<int16_t>(GetLittleEndian(EntryAt(j, i)->day_index, 2));
}

uint16_t WriteRecordAt(FileHandle file, int day_index, const void* record) {
  const uint16_t positioned = PositionFile(file, RecordOffset(day_index));
  return positioned != 0 ? positioned : WriteFileBytes(file, record, DayRecordSize);
}

// Whether the record that the book holds is the old one, the new one, or a mix of the two at the
// file's sectors, as a power loss during its write may leave it.
bool OldNewOrTorn(const JournalEntry& entry, const DayRecord& held) {
  const auto* old_bytes = reinterpret_cast<const uint8_t*>(&entry.old_record);
  const auto* new_bytes = reinterpret_cast<const uint8_t*>(&entry.new_record);
  const auto* held_bytes = reinterpret_cast<const uint8_t*>(&held);
  const int64_t start = RecordOffset(static_cast<int>(GetLittleEndian(entry.day_index, 2)));
  int from = 0;
  while (from < DayRecordSize) {
    const int64_t sector_end = (start + from) / kSectorSize * kSectorSize + kSectorSize;
    const int to =
        static_cast<int>(sector_end - start < DayRecordSize ? sector_end - start : DayRecordSize);
    const auto length = static_cast<size_t>(to - from);
    if (memcmp(held_bytes + from, old_bytes + from, length) != 0 &&
        memcmp(held_bytes + from, new_bytes + from, length) != 0) {
      return false;
    }
    from = to;
  }
  return true;
}

// An emptied journal that the directory keeps this run from removing (a sticky directory, another
// member's file), to be written again: a plain file of someone who could have written the book,
// under no other name and not the book, opened without following a link.
bool ReuseEmptiedJournal(const Journal& j, const FileStatus& book_status, FileHandle* file) {
  if (!OpenIfThereUnfollowed(j.name, FileAccess::kReadWrite, file)) return false;
  FileStatus found;
  if (StatusOfFile(*file, &found) == 0 && found.regular && found.links == 1 && found.size == 0 &&
      !SameFile(found, book_status) && CouldHaveWrittenBook(found, book_status)) {
    return true;
  }
  CloseFile(*file);
  return false;
}

// Makes the journal of the change whole on the disk, and keeps it open in j.file; false,
// with nothing of it left behind where that can be done, when it cannot be made, or could not be
// trusted by a later run.
bool WriteJournal(Journal& j, FileHandle book, const DayRecord* records,
                  const DayRecord* old_records, const int16_t* day_indexes, int count) {
  constexpr uint16_t kExists = 5;
  FileStatus book_status;
  if (StatusOfFile(book, &book_status) != 0) return false;
  uint8_t* bytes = j.workspace->bytes;
  JournalHeader& header = HeaderOf(j);
  memset(&header, 0, sizeof header);
  memcpy(header.magic, kMagic, sizeof kMagic);
  PutLittleEndian(header.book_size, static_cast<uint64_t>(book_status.size), 8);
  PutLittleEndian(header.count, static_cast<uint64_t>(count), 2);
  for (int i = 0; i < count; ++i) {
    JournalEntry* entry = EntryAt(j, i);
    PutLittleEndian(entry->day_index, static_cast<uint64_t>(day_indexes[i]), 2);
    PutLittleEndian(entry->reserved, 0, 2);
    entry->old_record = old_records[i];
    entry->new_record = records[i];
  }
  const int body = BodySize(count);
  PutLittleEndian(bytes + body, Crc32(bytes, body), 4);
  j.size = body + kTrailerSize;

  FileHandle file = -1;
  const uint16_t created = CreateNewFile(j.name, book_status.permissions, &file);
  const bool reused = created == kExists && ReuseEmptiedJournal(j, book_status, &file);
  if (created != 0 && !reused) return false;
  // The book's group, so that another member who may write the book trusts it.
  FileStatus made;
  bool trusted = StatusOfFile(file, &made) == 0;
  if (trusted && !reused && made.group != book_status.group &&
      GiveFileGroup(file, book_status.group) == 0) {
    made.group = book_status.group;
  }
  trusted = trusted && (reused || CouldHaveWrittenBook(made, book_status));
  // The name's creation (or an earlier run's, not yet flushed) reaches the disk with the journal.
  if (trusted && WriteFileBytes(file, bytes, j.size) == 0 && FlushFile(file) == 0 &&
      FlushDirectoryOf(j.name) == 0) {
    j.file = file;
    j.status = made;
    return true;
  }
  if (reused) {
    TruncateFile(file);
  } else {
    RemoveFile(j.name);
  }
  CloseFile(file);
  return false;
}

// Ends the journal of a change whose records are on the disk: its content destroyed through the
// descriptor that wrote it, so that no name it has been given since can be applied again, then
// its name removed where it is still the journal's. Nothing of this needs to reach the disk: a
// journal that comes back finds every day of it new, and is removed.
void EndJournal(Journal& j) {
  TruncateFile(j.file);
  CloseFile(j.file);
  j.file = -1;
  FileStatus named;
  if (StatusOfName(j.name, &named) == 0 && named.regular && SameFile(named, j.status)) {
    RemoveFile(j.name);
  }
}

// After a failed change: the old records back where the change may have reached, flushed.
bool PutBackOldRecords(FileHandle book, const DayRecord* old_records, const int16_t* day_indexes,
                       int reached) {
  for (int i = 0; i < reached; ++i) {
    if (WriteRecordAt(book, day_indexes[i], &old_records[i]) != 0) return false;
  }
  return FlushFile(book) == 0;
}

// Whether what lies under the journal's name may be a journal of the book: a plain file that
// could have been written by whoever may write the book, and under no other name. A hard link
// shares its file with another name (the book itself, or any file of the book's owner): emptying
// or rolling it back would change that file.
bool PlainFileOfOurs(const FileStatus& status, const FileStatus& book_status) {
  return status.regular && status.links == 1 && !SameFile(status, book_status) &&
         (status.owner == RunningUser() || CouldHaveWrittenBook(status, book_status));
}

// What the journal read into memory is, once it is known to be a plain file of ours.
JournalFound Judge(Journal& j, FileHandle book, const FileStatus& book_status) {
  if (j.size < static_cast<int>(sizeof(JournalHeader))) return JournalFound::kIncomplete;
  const uint8_t* bytes = j.workspace->bytes;
  const JournalHeader& header = HeaderOf(j);
  if (memcmp(header.magic, kMagic, sizeof kMagic) != 0) return JournalFound::kIncomplete;
  const int count = EntryCount(j);
  if (count < 1 || count > DaysPerFile) return JournalFound::kIncomplete;
  const int body = BodySize(count);
  if (j.size != body + kTrailerSize) return JournalFound::kIncomplete;
  if (GetLittleEndian(bytes + body, 4) != Crc32(bytes, body)) return JournalFound::kIncomplete;
  if (GetLittleEndian(header.book_size, 8) != static_cast<uint64_t>(book_status.size)) {
    return JournalFound::kObsolete;
  }
  for (int i = 0; i < count; ++i) {
    const int day = EntryDay(j, i);
    if (day < 0 || day >= DaysPerFile || RecordOffset(day + 1) > book_status.size) {
      return JournalFound::kIncomplete;
    }
  }
  bool all_new = true;
  for (int i = 0; i < count; ++i) {
    DayRecord held;
    j.error = PositionFile(book, RecordOffset(EntryDay(j, i)));
    if (j.error == 0) j.error = ReadFileBytes(book, &held, DayRecordSize);
    if (j.error != 0) return JournalFound::kUnreadable;
    if (!OldNewOrTorn(*EntryAt(j, i), held)) return JournalFound::kObsolete;
    all_new = all_new && memcmp(&held, &EntryAt(j, i)->new_record, DayRecordSize) == 0;
  }
  return all_new ? JournalFound::kFinished : JournalFound::kHot;
}

// The real name with the extension given, never the real name itself; empty where it is too long.
void NameBesideBook(const Journal& j, const char* extension, char* name, int capacity) {
  const auto room = static_cast<int>(strlen(extension)) + 1;
  const auto length = static_cast<int>(strlen(j.real_book_name));
  if (j.real_book_name[0] == '\0' || length >= capacity - room) {
    name[0] = '\0';
    return;
  }
  memcpy(name, j.real_book_name, static_cast<size_t>(length) + 1);
  // The extension is what follows the last dot of the last part of the name, if any. One that is
  // already the one given, in any case (a file system may not tell them apart), stays, and the
  // extension goes after it.
  char* base = name;
  char* dot = nullptr;
  char* end = name;
  for (; *end != '\0'; ++end) {
    if (*end == '/') base = end + 1;
    if (*end == '.') dot = end;
  }
  if (dot == nullptr || dot <= base) dot = end;
  if (SameIgnoringAsciiCase(dot, static_cast<int>(end - dot), extension, room - 1)) dot = end;
  memcpy(dot, extension, static_cast<size_t>(room));
}

}  // namespace

void NameJournal(const char* book_name, JournalWorkspace* workspace, Journal* journal) {
  Journal& j = *journal;
  j.workspace = workspace;
  j.file = -1;
  j.size = 0;
  j.error = 0;
  if (RealFileName(book_name, j.real_book_name, sizeof j.real_book_name) != 0) {
    const size_t length = strlen(book_name);
    if (length < sizeof j.real_book_name) {
      memcpy(j.real_book_name, book_name, length + 1);
    } else {
      j.real_book_name[0] = '\0';
    }
  }
  NameBesideBook(j, ".JNL", j.name, sizeof j.name);
  NameBesideBook(j, ".NEW", j.new_book_name, sizeof j.new_book_name);
}

bool CouldHaveWrittenBook(const FileStatus& file, const FileStatus& book) {
  constexpr uint32_t kGroupWrite = 020;
  constexpr uint32_t kOthersWrite = 002;
  if (file.owner == kSystemOwner || file.owner == book.owner) return true;
  if ((book.permissions & kOthersWrite) != 0) return true;
  return (book.permissions & kGroupWrite) != 0 &&
         MembershipOf(file.owner, book.group) == GroupMembership::kMember;
}

JournalFound ExamineJournal(Journal& j, FileHandle book, bool will_change) {
  constexpr uint16_t kFileNotFound = 2;
  j.size = 0;
  j.error = 0;
  if (j.name[0] == '\0') return JournalFound::kNone;
  FileStatus book_status;
  FileStatus status;
  FileHandle file = -1;
  if (!OpenIfThereUnfollowed(j.name, FileAccess::kReadOnly, &file)) {
    // Why, only for a run that will change the book: for the others it costs what the look does.
    // A link, a file of another user's or a file with other names is no journal of this book; one
    // of ours that this run may not read may be hot, and the change cannot go on beside it.
    if (!will_change) return JournalFound::kNone;
    j.error = StatusOfName(j.name, &status);
    if (j.error == kFileNotFound) return JournalFound::kNone;
    if (j.error == 0) {
      j.error = StatusOfFile(book, &book_status);
      if (j.error == 0 && !PlainFileOfOurs(status, book_status)) {
        return JournalFound::kKept;
      }
      j.error = OpenExistingFile(j.name, FileAccess::kReadOnly, &file);
      if (j.error == 0) CloseFile(file);
    }
    return j.error == kFileNotFound ? JournalFound::kNone : JournalFound::kUnreadable;
  }
  j.error = StatusOfFile(file, &status);
  j.status = status;
  // An emptied journal that another member's file keeps in a sticky directory is what most runs
  // there find: it can never be applied, and a run that will not change the book leaves it alone
  // without asking the user database whose it is.
  if (j.error == 0 && !will_change && status.regular && status.size == 0 &&
      status.owner != RunningUser()) {
    CloseFile(file);
    return JournalFound::kNone;
  }
  if (j.error == 0) j.error = StatusOfFile(book, &book_status);
  const bool ours = j.error == 0 && PlainFileOfOurs(status, book_status);
  const bool fits = ours && status.size <= kMaxJournalSize;
  if (fits) {
    j.size = static_cast<int>(status.size);
    j.error = ReadFileBytes(file, j.workspace->bytes, j.size);
  }
  CloseFile(file);
  if (j.error != 0) return JournalFound::kUnreadable;
  if (!ours) return JournalFound::kKept;
  if (!fits) return JournalFound::kIncomplete;
  return Judge(j, book, book_status);
}

void RollBackJournal(Journal& j, FileHandle book, IoFailureEnding ending) {
  HoldEndingSignals();
  for (int i = 0; i < EntryCount(j); ++i) {
    CheckIo(WriteRecordAt(book, EntryDay(j, i), &EntryAt(j, i)->old_record), kCheckRepairWrite,
            ending);
  }
  CheckIo(FlushFile(book), kCheckRepairFlush, ending);
  // A journal that stayed would be rolled back again over later changes: the run must not go on.
  CheckIo(DiscardJournal(j), kCheckRepairRemove, ending);
  CheckIo(FlushDirectoryOf(j.name), kCheckRepairRemoveFlush, ending);
  ReleaseEndingSignals();
}

bool OldRecordFromJournal(const Journal& j, int16_t day_index, DayRecord* record) {
  if (j.size == 0) return false;
  for (int i = 0; i < EntryCount(j); ++i) {
    if (EntryDay(j, i) == day_index) {
      *record = EntryAt(j, i)->old_record;
      return true;
    }
  }
  return false;
}

uint16_t DiscardJournal(Journal& j) {
  // The file that was read, still under the name: never another put there since.
  FileStatus named;
  if (StatusOfName(j.name, &named) != 0 || !SameFile(named, j.status)) return 0;
  const uint16_t removed = RemoveFile(j.name);
  if (removed == 0) return 0;
  // The very file that was read, and no link put in its place since.
  FileHandle file = -1;
  if (!OpenIfThereUnfollowed(j.name, FileAccess::kReadWrite, &file)) return removed;
  FileStatus now;
  const bool same =
      StatusOfFile(file, &now) == 0 && now.regular && now.links == 1 && SameFile(now, j.status);
  const bool emptied = same && (now.size == 0 || (TruncateFile(file) == 0 && FlushFile(file) == 0));
  CloseFile(file);
  return emptied ? 0 : removed;
}

void WriteRecordsAsOneChange(Journal& j, FileHandle book, BookNotice no_journal_notice,
                             IoFailureEnding ending, const DayRecord* records,
                             const DayRecord* old_records, const int16_t* day_indexes, int count) {
  HoldEndingSignals();
  const bool journaled = WriteJournal(j, book, records, old_records, day_indexes, count);
  if (!journaled && no_journal_notice.show != nullptr) {
    no_journal_notice.show(no_journal_notice.context);
  }

  uint16_t error = 0;
  CheckPlace place = 0;
  int reached = 0;
  // Days that follow each other in the book and in the records go in one write.
  for (int i = 0; i < count && error == 0; i = reached) {
    reached = i + 1;
    while (reached < count && day_indexes[reached] == day_indexes[reached - 1] + 1) ++reached;
    error = PositionFile(book, RecordOffset(day_indexes[i]));
    place = kCheckWritePosition;
    if (error == 0) {
      error = WriteFileBytes(book, &records[i], (reached - i) * DayRecordSize);
      place = kCheckWrite;
    }
  }
  if (error == 0) {
    error = FlushFile(book);
    place = kCheckWriteFlush;
  }
  // The new records on the disk complete the change; its journal is then of no use to anyone.
  if (error == 0 && journaled) EndJournal(j);
  // On any failure the old records go back; a journal whose records are back is no longer needed.
  if (error != 0 && PutBackOldRecords(book, old_records, day_indexes, reached) && journaled) {
    EndJournal(j);
  } else if (error != 0 && journaled) {
    CloseFile(j.file);
    j.file = -1;
  }
  ReleaseEndingSignals();
  CheckIo(error, place, ending);
}

uint16_t RemoveJournalOfBook(Journal& j, FileHandle book, bool roll_back_hot,
                             IoFailureEnding ending) {
  const JournalFound found = ExamineJournal(j, book, true);
  if (found == JournalFound::kNone || found == JournalFound::kKept) return 0;
  if (found == JournalFound::kHot && roll_back_hot) {
    RollBackJournal(j, book, ending);
    return 0;
  }
  if (found == JournalFound::kUnreadable) return RemoveFile(j.name);
  return DiscardJournal(j);
}
