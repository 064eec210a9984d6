// The three-way merge of kalvet-sync: the book as it is, the folder as it is, and the record of
// the last sync, which pairs each note that both sides held then with its file. Pure: it reads
// its input and fills a plan; the caller carries the plan out (sync.h tells in which order).
//
// The rules, for each pair of the last sync:
//   note still in the book   file unchanged        nothing to do
//                            file changed          the note becomes the file's (unless the file
//                                                  shows the same note: then only the new bytes
//                                                  are remembered); a file that is no note any
//                                                  more takes the note out of the book
//                            file gone             the note is deleted from the book
//   note gone from the book  file unchanged        the file is removed
//                            file changed          the change wins over the deletion: the file's
//                                                  note comes back into the book, and the run
//                                                  says so (both kept when the book also gained
//                                                  a note that day: a change on both sides)
//                            file gone             nothing to do
// A file that cannot be read (too large, or what the import would refuse) stands as unchanged.
// Then the notes on one side only: a note of the book that no pair holds gets a new file; a file
// that shows a note and that no pair holds gives the book that note. Every note that would come
// into the book is first sought among the book's unpaired notes of its day (the same note as the
// export shows it: category, year and text): found, the two are paired and nothing is added. So
// a first sync, with no record, merges two full sides without doubling a note, and a sync run
// again after one that was cut short finds its own earlier work and pairs it.
//
// A day that the incoming notes would take over 20 takes none of them: its changed files keep
// their old pairs and its new files stay unpaired, so that the next sync tries them again; the
// plan names each file left out. Deletions still apply.
#pragma once

#include <cstdint>

#include "store/day_record.h"

// At most this many files of the folder go into the merge: every file that the record of the last
// sync names (a full book's notes), and the notes of others. Files that are neither (another
// calendar's events, what no note can be) are not kept, whatever their number.
constexpr int kMaxFolderFiles = 20000;
// Every note of a full book.
constexpr int kMaxSyncNotes = DaysPerFile * SlotsPerDay;
// A file's name in the folder with its terminating 0 (NAME_MAX is 255).
constexpr int kFileNameCapacity = 256;

// What a file of the folder holds.
enum class FileKind : uint8_t {
  kNote,    // one event that the import takes as a note, nothing else
  kOther,   // anything else: never changed or removed, never a note
  kUnread,  // too large, or refused by the import's reader: left as it is, its pair with it
};

// A file as the system tells it, by which a file seen at the last sync is known unchanged without
// being read: the file itself (device and number), its size and its times of change (of its
// bytes, and of its status or bytes), in nanoseconds. All 0 where unknown: such a file is read.
struct FileSeen {
  uint64_t device;
  uint64_t inode;
  int64_t size;
  int64_t modified_ns;
  int64_t changed_ns;
};
constexpr bool SameSeen(const FileSeen& a, const FileSeen& b) {
  return a.inode == b.inode && a.device == b.device && a.size == b.size &&
         a.modified_ns == b.modified_ns && a.changed_ns == b.changed_ns;
}

struct FolderFile {
  char name[kFileNameCapacity];
  uint64_t name_hash;  // NameHash of the name
  uint64_t hash;       // FileHash of its bytes
  uint32_t owner;
  FileSeen seen;  // as it was when it was read, where that can be trusted at the next sync
  FileKind kind;
  int16_t day_index;  // for a note: its day, and the note as the import would add it
  EntrySlot note;
};

// A note of the book paired with its file. The note's bytes beyond its text are 0, so that two
// records of the same note are the same bytes.
struct SyncedNote {
  int16_t day_index;
  EntrySlot note;
  uint64_t hash;  // of the file's bytes when it was last seen
  FileSeen seen;  // the file then, or all 0
  char name[kFileNameCapacity];
  uint64_t name_hash;  // NameHash of the name; not part of the record
};

// The 64-bit hash (FNV-1a) by which a file is known unchanged.
uint64_t FileHash(const void* bytes, int64_t length);

// A file of the folder that is no note and that the record names for no pair, as the system told
// of it: the next sync reads it only where the system tells otherwise. By its name's hash alone:
// two names of one hash and one file are one file under two names, no note either way.
struct KnownOther {
  uint64_t name_hash;
  FileSeen seen;
};
static_assert(sizeof(KnownOther) == 48);
// At most this many are kept; any beyond are read at every sync.
constexpr int kMaxKnownOthers = 65536;

// A hash of a file's name, for finding it in a table: each name hashed once, as it is read.
uint64_t NameHash(const char* name, int length);

// The slot's meaningful bytes, the rest 0.
EntrySlot CleanNote(const EntrySlot& slot);

// The same note as the export shows it: the category, the year, and the text, the same bytes or
// the same without a lead byte that the 60-byte cut left alone at the book's text's end.
bool SameNoteAsShown(const EntrySlot& book_slot, const EntrySlot& incoming);

enum class SyncReportKind : uint8_t {
  kChangeKept,    // the file changed, its note was deleted from the book: the change came back
  kBothChanged,   // the same, and the book gained a note that day: both are kept
  kDayFull,       // the file's note was not taken: its day would hold more than 20 notes
  kNoLongerNote,  // the file changed into something that is no note: its note left the book
};
struct SyncReport {
  SyncReportKind kind;
  int file;  // index in the folder's files
  int16_t day_index;
};

// A file to write for a note of the book: its name, the note's identifier (NoteUid with the
// occurrence) and ".ics", is new in the folder.
struct NewFile {
  int16_t day_index;
  EntrySlot note;
  int occurrence;
  char name[kFileNameCapacity];
  uint64_t hash;  // FileHash of its bytes, once written
};

struct SyncInput {
  const DayRecord* book;  // all 366 days, as read under the lock
  const FolderFile* files;
  int file_count;
  const SyncedNote* last;  // the record of the last sync; none for a first sync
  int last_count;
};

struct SyncPlan {
  DayRecord book[DaysPerFile];  // the book after the sync, of the days changed
  bool day_changed[DaysPerFile];
  NewFile writes[kMaxSyncNotes];
  int write_count;
  int removes[kMaxSyncNotes];  // indexes of the files to remove
  int remove_count;
  SyncedNote pairs[kMaxSyncNotes];  // the record of this sync, but for the new files
  int pair_count;
  // Every pair is the last sync's, in its order, what the system tells of the files aside: the
  // record need not be made again.
  bool pairs_as_last;
  SyncReport reports[kMaxFolderFiles];
  int report_count;
};

// The merge's working state, the caller's (large: in static storage), used again by each merge.
// Open addressing over the folder's files and the new files for finding a file by name: an entry
// is a file's index plus 1, or kMaxFolderFiles plus a new file's index plus 1; 0 is free.
constexpr int kNameTableSize = 65536;
static_assert(kNameTableSize >= 2 * (kMaxFolderFiles + kMaxSyncNotes));
// Speed: two bytes an entry, so that the table cleared at each merge is half as large.
static_assert(kMaxFolderFiles + kMaxSyncNotes <= 0xFFFF);
// A note that would come into the book from a file.
struct Incoming {
  int file;
  int last;           // the pair of the last sync it changes, or -1 for a file new to the sync
  int replaced_slot;  // the book's slot of that pair's note, or -1 when the book lost it
  bool matched;       // found among the book's unpaired notes of its day
};
struct MergeWork {
  uint16_t name_table[kNameTableSize];
  Incoming incoming[kMaxFolderFiles];
  int incoming_count;
  uint32_t claimed[DaysPerFile];  // slots of the book that a pair holds
  uint32_t removed[DaysPerFile];  // slots of the book to delete
  bool referenced[kMaxFolderFiles];
  int pairs_in_order;  // pairs of the last sync kept as they were, each at its own index
};

// Fills the plan. The record of the last sync must name each file once (the state file's reader
// makes sure of it).
void MergeSync(const SyncInput& input, MergeWork& work, SyncPlan& plan);
