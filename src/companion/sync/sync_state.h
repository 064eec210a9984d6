// The record of the last sync, kept in the folder as ".kalvet-sync": a name that does not end in
// .ics, so that khal and vdirsyncer, which read only the files that do, never see it. It holds a
// part for each book synced with the folder (two books may share one: a family's calendar), so
// that each book's adds, changes and deletes reach the other through the folder. A part pairs
// each note of its book with its file, the hash of the file's bytes at the time and what the
// system told of the file then (FileSeen), and names the book (the device, the file number and
// the time it was made), so that a book that has no part, one made anew among them, is merged as
// at a first sync: nothing deleted.
//
// A file that the system tells the same of as its pair says is that pair's file unchanged, and is
// not read again, where the pair's times of change are older than the part's stamp: the time of
// change that the file system gave the record's new file, made after every file of the pairs was
// looked at. A file changed again within the same tick of the file system's clock (the same second,
// where it keeps no finer times) keeps its times; such a file is never taken as unchanged, as its
// times are not older than the stamp.
//
// Layout, all numbers little-endian: parts back to back, at most kMaxSyncBooks. A part:
// "KALVET-SYNC 4\n" (14 bytes), the part's length (4), the book's device (8), file number (8) and
// time of making (8, nanoseconds since 1970), the stamp (8, nanoseconds), the count of pairs (4);
// each pair: its day index (2), category (1), year (2), text length (1) and text, the file's hash
// (8), its device (8), file number (8), size (8), time of change of its bytes (8) and of its
// status (8), in nanoseconds, its name's NameHash (8), length (1) and bytes; then the count of the
// other files known (4), each its name's NameHash (8) and the same facts (40); last the CRC-32
// (the journal's) of all the part's bytes before it (4). A part of the form before,
// "KALVET-SYNC 3\n", is the same without the names' hashes. A part of the earliest form,
// "KALVET-SYNC 2\n", has neither the names' hashes, nor a stamp, nor the files' facts, and ends in
// the hash (FileHash) of its bytes before it (8); its files are all read. A record that is not
// exactly so, or holds two parts of one book, is damaged. A change of NameHash changes the
// layout's number.
#pragma once

#include <cstdint>

#include "companion/sync/sync_merge.h"

constexpr char kSyncStateName[] = ".kalvet-sync";

// The largest part there can be, and the books a record keeps: the folder's own and a few more
// (books made anew leave theirs, the oldest of which goes first).
constexpr int kSyncPartCapacity =
    14 + 4 + 8 + 8 + 8 + 8 + 4 +
    kMaxSyncNotes * (2 + 4 + SlotTextBytes + 8 + 40 + 8 + 1 + kFileNameCapacity - 1) + 4 +
    kMaxKnownOthers * 48 + 4;
constexpr int kMaxSyncBooks = 4;
constexpr int kSyncStateCapacity = kMaxSyncBooks * kSyncPartCapacity;

// What tells the book from another: its device and file number, and when it was made, which
// tells a book made anew under a number that an old one had (0 where the system does not say).
struct BookIdentity {
  uint64_t device;
  uint64_t inode;
  int64_t born;
};

// Writes the book's part of the record, with its stamp and the other files known, into out;
// returns its length.
int EncodeSyncState(const BookIdentity& book, int64_t stamp_ns, const SyncedNote* pairs, int count,
                    char* out, const KnownOther* others = nullptr, int other_count = 0);

enum class SyncStateRead { kRead, kDamaged, kOtherBook };
// Where the book's part lies in the record read: from start to end, or -1 for both.
struct SyncStatePart {
  int start;
  int end;
};

// Reads the book's part of a record into pairs (room for kMaxSyncNotes), each with its name's
// NameHash, and its stamp (0 for a part of the earlier form); on anything but kRead, *count is 0
// (kOtherBook: a whole record with no part of this book). A pair that names no .ics file of the
// folder, a name twice, a day that is none, an empty category or a text of more than 60 bytes
// make the record damaged.
SyncStateRead DecodeSyncState(const char* bytes, int length, const BookIdentity& book,
                              SyncedNote* pairs, int* count, SyncStatePart* part = nullptr,
                              int64_t* stamp_ns = nullptr, KnownOther* others = nullptr,
                              int* other_count = nullptr);

// The record with the book's new part in place of its old one, or, where it had none, after the
// others (the first of them left out where there would be more than kMaxSyncBooks); old_length 0
// for a record of this part alone. Returns the new record's length.
int ReplaceSyncPart(const char* old, int old_length, SyncStatePart old_part, const char* part,
                    int part_length, char* out);
