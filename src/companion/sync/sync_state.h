// The record of the last sync, kept in the folder as ".kalvet-sync": a name that does not end in
// .ics, so that khal and vdirsyncer, which read only the files that do, never see it. It pairs
// each note of the book with its file and the hash of the file's bytes at the time, and names the
// book it was made with (the device, the file number and the time it was made), so that a folder
// synced with another book, or with one made anew, is merged as a first sync: nothing deleted.
//
// Layout, all numbers little-endian: "KALVET-SYNC 2\n" (14 bytes), the book's device (8), file
// number (8) and time of making (8, nanoseconds since 1970), the count of pairs (4); each pair: its
// day index (2), category (1), year (2), text length (1) and text, the file's hash (8), its name's
// length (1) and name; last the hash (FileHash) of all the bytes before it (8). A record that is
// not exactly so is damaged.
#pragma once

#include <cstdint>

#include "companion/sync/sync_merge.h"

constexpr char kSyncStateName[] = ".kalvet-sync";

// The largest record there can be.
constexpr int kSyncStateCapacity =
    14 + 8 + 8 + 8 + 4 + kMaxSyncNotes * (2 + 4 + SlotTextBytes + 8 + 1 + kFileNameCapacity - 1) +
    8;

// What tells the book from another: its device and file number, and when it was made, which
// tells a book made anew under a number that an old one had (0 where the system does not say).
struct BookIdentity {
  uint64_t device;
  uint64_t inode;
  int64_t born;
};

// Writes the record of the pairs into out; returns its length.
int EncodeSyncState(const BookIdentity& book, const SyncedNote* pairs, int count, char* out);

enum class SyncStateRead { kRead, kDamaged, kOtherBook };

// Reads a record into pairs (room for kMaxSyncNotes); on anything but kRead, *count is 0. A pair
// that names no .ics file of the folder, a name twice, a day that is none, an empty category or a
// text of more than 60 bytes make the record damaged.
SyncStateRead DecodeSyncState(const char* bytes, int length, const BookIdentity& book,
                              SyncedNote* pairs, int* count);
