#include <cstring>

#include "companion/base/ics.h"
#include "companion/readers/ics_reader.h"
#include "companion/sync/sync_run.h"
#include "platform/companion.h"
#include "platform/users.h"
#include "services/numbers.h"
#include "store/journal.h"

namespace {

int PairSlot(uint64_t name_hash) {
  return static_cast<int>(name_hash & (kPairTableSize - 1));
}

}  // namespace

namespace {

int OtherSlot(uint64_t name_hash) {
  return static_cast<int>(name_hash & (2 * kMaxKnownOthers - 1));
}

// A file that the record names for no pair, whose name and facts are those of another file that
// the last sync knew to be no note, with times older than the record's stamp: no note still, and
// not read. Kept for this sync's record.
bool TakeKnownOther(SyncRun& run, const FolderFile& file, const char* path) {
  for (int at = OtherSlot(file.name_hash); run.other_table[at] != 0;
       at = (at + 1) & (2 * kMaxKnownOthers - 1)) {
    const KnownOther& known = run.last_others[run.other_table[at] - 1];
    if (known.name_hash != file.name_hash) continue;
    if (known.seen.inode == 0 || known.seen.changed_ns >= run.last_stamp_ns ||
        known.seen.modified_ns >= run.last_stamp_ns || run.other_count == kMaxKnownOthers) {
      return false;
    }
    FileStatus status{};
    if (StatusOfName(path, &status) != 0 || !status.regular ||
        !SameSeen(SeenOf(status), known.seen)) {
      return false;
    }
    run.others[run.other_count++] = known;
    return true;
  }
  return false;
}

// A file read and found no note: known to this sync's record by what the system told of it.
void KeepOther(SyncRun& run, const FolderFile& file) {
  if (file.kind != FileKind::kOther || file.seen.inode == 0) return;
  if (run.other_count == kMaxKnownOthers) return;  // read again at the next sync
  run.others[run.other_count++] = {file.name_hash, file.seen};
}

}  // namespace

void IndexLastOthers(SyncRun& run) {
  for (int i = 0; i < run.last_other_count; ++i) {
    int at = OtherSlot(run.last_others[i].name_hash);
    while (run.other_table[at] != 0) at = (at + 1) & (2 * kMaxKnownOthers - 1);
    run.other_table[at] = i + 1;
  }
}

void IndexLastPairs(SyncRun& run) {
  for (int i = 0; i < run.last_count; ++i) {
    int at = PairSlot(run.last[i].name_hash);
    while (run.pair_table[at] != 0) at = (at + 1) & (kPairTableSize - 1);
    run.pair_table[at] = i + 1;
  }
}

namespace {

// The pair of the last sync that names the file; null for a file new to the sync.
const SyncedNote* PairNaming(const SyncRun& run, const char* name, uint64_t name_hash) {
  for (int at = PairSlot(name_hash); run.pair_table[at] != 0;
       at = (at + 1) & (kPairTableSize - 1)) {
    const SyncedNote& pair = run.last[run.pair_table[at] - 1];
    if (pair.name_hash == name_hash && strcmp(pair.name, name) == 0) return &pair;
  }
  return nullptr;
}

// The pair of the last sync whose file this is, unchanged; null for any other.
const SyncedNote* UnchangedPair(const SyncRun& run, const FolderFile& file) {
  const SyncedNote* pair = PairNaming(run, file.name, file.name_hash);
  return pair != nullptr && pair->hash == file.hash ? pair : nullptr;
}

// A regular file that the system tells the same of as its pair of the last sync says, where the
// pair's times are older than the record's stamp, is the pair's file unchanged: its note without
// being read. A file changed within the tick of the file system's clock in which it was looked
// at keeps its times, and is not older than the stamp. Speed: one status of the name, no open,
// read or hash.
bool TakeKnownFile(const SyncRun& run, const SyncedNote& pair, FolderFile& file, const char* path) {
  if (pair.seen.inode == 0 || pair.seen.changed_ns >= run.last_stamp_ns ||
      pair.seen.modified_ns >= run.last_stamp_ns) {
    return false;
  }
  FileStatus status{};
  if (StatusOfName(path, &status) != 0 || !status.regular || !SameSeen(SeenOf(status), pair.seen)) {
    return false;
  }
  file.owner = status.owner;
  file.kind = FileKind::kNote;
  file.hash = pair.hash;
  file.seen = pair.seen;
  file.day_index = pair.day_index;
  file.note = pair.note;
  return true;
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
  file.seen = FileSeen{};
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
      // The facts from before the read: a change during it shows at the next sync.
      if (length == status.size) file.seen = SeenOf(status);
      if (const SyncedNote* pair = UnchangedPair(run, file)) {
        file.kind = FileKind::kNote;
        file.day_index = pair->day_index;
        file.note = pair->note;
      } else {
        ReadKind(run, file, length);
        // A file left as it is stands for its old bytes: it is read again at every sync.
        if (file.kind == FileKind::kUnread) file.seen = FileSeen{};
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

}  // namespace

void ReadFolder(SyncRun& run) {
  const char* folder = run.folder;
  FolderListing listing{};
  const uint16_t error = OpenFolder(folder, &listing);
  if (error != 0) FailToOpen(folder, error);
  // Each name's path, the folder's part of it written once.
  PathName path;
  const size_t folder_length = strlen(folder);
  memcpy(path.text, folder, folder_length);
  path.text[folder_length] = '/';
  char* const path_name = path.text + folder_length + 1;
  for (const char* name = NextFolderName(&listing); name != nullptr;
       name = NextFolderName(&listing)) {
    // What khal and vdirsyncer read: the files whose names end in .ics.
    const auto length = static_cast<size_t>(listing.name_length);
    if (length <= 4 || memcmp(name + length - 4, ".ics", 4) != 0 || length >= kFileNameCapacity) {
      RemoveLeftover(run, name);
      continue;
    }
    // The merge needs the files that the record names and the notes; every other file is read,
    // known as none of them and forgotten, so that any number of them takes no more room. Room
    // is kept for every file that the record names.
    FolderFile& file = run.files[run.file_count];
    memcpy(path_name, name, length + 1);
    file.name_hash = NameHash(name, static_cast<int>(length));
    const SyncedNote* pair = PairNaming(run, name, file.name_hash);
    const bool paired = pair != nullptr;
    // Speed: another file known is passed over by its path alone, its name not copied.
    if (!paired && TakeKnownOther(run, file, path.text)) continue;
    memcpy(file.name, name, length + 1);
    if (paired && TakeKnownFile(run, *pair, file, path.text)) {
      ++run.file_count;
      continue;
    }
    if (!ReadFolderFile(run, file)) continue;
    if (!paired) KeepOther(run, file);
    if (!paired && file.kind != FileKind::kNote) continue;
    if (!paired && run.unpaired_notes == kMaxFolderFiles - kMaxSyncNotes) {
      ++run.notes_left;  // offered again by a later sync
      continue;
    }
    if (!paired) ++run.unpaired_notes;
    ++run.file_count;
  }
  CloseFolder(&listing);
  if (run.notes_left > 0) {
    Complain(folder, 0,
             Translate("%1$s more notes than one sync takes (%2$s) are left for a later one"),
             DecimalOf(run.notes_left).text, DecimalOf(kMaxFolderFiles - kMaxSyncNotes).text);
  }
  if (run.left_alone > 0) {
    Complain(folder, 0,
             Translate("%s .ics names that are no regular files (links, FIFOs, devices) are "
                       "left alone"),
             DecimalOf(run.left_alone).text);
  }
}

namespace {

// Taken as no record: the first-sync merge, nothing deleted, and why.
int NoRecord(const SyncRun& run, const char* why) {
  Complain(PathOf(run.folder, kSyncStateName).text, 0,
           Translate("%s; the book and the folder are merged as at a first sync, nothing "
                     "deleted"),
           why);
  return 0;
}

}  // namespace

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
          : DecodeSyncState(state_bytes, length, book, run.last, &count, &run.part,
                            &run.last_stamp_ns, run.last_others, &run.last_other_count);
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
  run.last_read = true;
  return count;
}
