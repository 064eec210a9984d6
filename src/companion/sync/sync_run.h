// What kalvet-sync's run holds, from the command line to the record of this sync, and the reading
// of the folder and of the record of the last sync: what the run trusts there and what it leaves
// alone.
#pragma once

#include <cstdint>
#include <cstring>

#include "companion/base/companion_report.h"
#include "companion/readers/import_report.h"
#include "companion/readers/incoming.h"
#include "companion/sync/sync_merge.h"
#include "companion/sync/sync_state.h"
#include "companion/writers/ics_event.h"
#include "platform/file.h"
#include "store/day_record.h"

// The temporary name of an earlier build's runs; a run's own is ".kalvet-sync-NUMBER.tmp".
constexpr char kOldTemporaryName[] = ".kalvet-sync.tmp";
constexpr char kTemporaryStart[] = ".kalvet-sync-";
constexpr char kTemporaryEnd[] = ".tmp";
constexpr int kMaxFileBytes = 1024 * 1024;
constexpr int kMaxFolderName = 4000;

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
  // The notes of files that the record does not name, kept for the merge, and those beyond room.
  int unpaired_notes;
  int notes_left;
  // The record of the last sync as read, and its pairs.
  char state_bytes[kSyncStateCapacity + 1];
  int state_length;
  // Of a whole record that counts: its length, for the other books' parts, and the book's part.
  int kept_length;
  SyncStatePart part;
  SyncedNote last[kMaxSyncNotes];
  int last_count;
  // The stamp of the book's part: a pair's file older than it is known by its facts.
  int64_t last_stamp_ns;
  // The book's part was read whole: a record of the same pairs need not be written again.
  bool last_read;
  int pair_table[kPairTableSize];
  // The other files known to the last sync, by their names' hashes (an entry an index plus 1),
  // and those of this sync, in the folder's order.
  KnownOther last_others[kMaxKnownOthers];
  int last_other_count;
  int other_table[2 * kMaxKnownOthers];
  KnownOther others[kMaxKnownOthers];
  int other_count;
  // The folder's .ics files, and the bytes of the one being read.
  FolderFile files[kMaxFolderFiles + 1];  // and room to read the next one into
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
  // What the system told of each new file once written.
  FileSeen written[kMaxSyncNotes];
  // A new file's bytes, and the record of this sync.
  char calendar[kNoteCalendarCapacity];
  char new_part[kSyncPartCapacity];
  char new_state[kSyncStateCapacity];
};

// ---- Names in the folder

struct PathName {
  char text[kMaxFolderName + 2 + kFileNameCapacity];
};
inline PathName PathOf(const char* folder, const char* name) {
  PathName path;
  const size_t length = strlen(folder);
  memcpy(path.text, folder, length);
  path.text[length] = '/';
  memcpy(path.text + length + 1, name, strlen(name) + 1);
  return path;
}

[[noreturn]] inline void FailOn(const char* folder, const char* name, uint16_t error) {
  Fail(PathOf(folder, name).text, FileErrorText(error));
}

inline void Check(const char* folder, const char* name, uint16_t error) {
  if (error != 0) FailOn(folder, name, error);
}

// What the record keeps of what the system tells of a file.
inline FileSeen SeenOf(const FileStatus& status) {
  return {status.device, status.inode, status.size, status.modified_ns, status.changed_ns};
}

inline bool EndsWith(const char* name, const char* end) {
  const size_t length = strlen(name);
  const size_t end_length = strlen(end);
  return length > end_length && memcmp(name + length - end_length, end, end_length) == 0;
}

// ---- Reading (sync_read.cc)

// Indexes the pairs of the last sync, and the other files it knew, by their files' names.
void IndexLastPairs(SyncRun& run);
void IndexLastOthers(SyncRun& run);
// The record of the last sync, where it counts as a journal beside the book would: a regular
// file, made by the running user or by one who may write the book; then only for the book it
// names, and only while the book holds some of its notes. Any other is none, and the run says
// why. One that is there but cannot be read stops the run, nothing changed: taken as none, a
// note deleted on one side would come back. The number of pairs read into run.last.
int ReadLastSync(SyncRun& run, const BookIdentity& book);
// The folder's regular .ics files that the merge needs (those that the record names, and notes),
// each read whole; what is no regular file is never followed or read, and told; a temporary file
// that an interrupted run of this user's left is removed.
void ReadFolder(SyncRun& run);
