#include "companion/sync/sync_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

char bytes[kSyncStateCapacity];
SyncedNote pairs[kMaxSyncNotes];
SyncedNote read_back[kMaxSyncNotes];

SyncedNote PairOf(int day, const char* text, const char* name, uint64_t hash) {
  SyncedNote pair{};
  pair.day_index = static_cast<int16_t>(day);
  pair.note.category = 2;
  SetSlotYear(pair.note, -32768);
  pair.note.text_length = static_cast<uint8_t>(strlen(text));
  memcpy(pair.note.text, text, strlen(text));
  pair.hash = hash;
  snprintf(pair.name, sizeof pair.name, "%s", name);
  return pair;
}

constexpr BookIdentity kBook = {0x0102030405060708u, 42, 1700000000123456789};

TEST(SyncState, ReadsBackWhatItWrote) {
  pairs[0] = PairOf(0, "", "a.ics", 0);
  pairs[1] =
      PairOf(365, std::string(60, '\x82').c_str(), (std::string(251, 'n') + ".ics").c_str(), ~0ull);
  const int length = EncodeSyncState(kBook, pairs, 2, bytes);
  int count = -1;
  ASSERT_EQ(DecodeSyncState(bytes, length, kBook, read_back, &count), SyncStateRead::kRead);
  ASSERT_EQ(count, 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(memcmp(&read_back[i], &pairs[i], sizeof pairs[i]), 0);
  // The largest record fits.
  for (int i = 0; i < kMaxSyncNotes; ++i) {
    char name[kFileNameCapacity];
    snprintf(name, sizeof name, "%0*d.ics", kFileNameCapacity - 5, i);
    pairs[i] = PairOf(i % DaysPerFile, std::string(60, 'x').c_str(), name, i);
  }
  EXPECT_EQ(EncodeSyncState(kBook, pairs, kMaxSyncNotes, bytes), kSyncStateCapacity);
}

TEST(SyncState, AnythingButAWholeRecordOfThisBookIsNone) {
  pairs[0] = PairOf(10, "ten", "a.ics", 1);
  pairs[1] = PairOf(11, "eleven", "b.ics", 2);
  const int length = EncodeSyncState(kBook, pairs, 2, bytes);
  int count = -1;
  // Cut anywhere, or any byte changed: damaged.
  for (int cut = 0; cut < length; ++cut) {
    ASSERT_EQ(DecodeSyncState(bytes, cut, kBook, read_back, &count), SyncStateRead::kDamaged);
    ASSERT_EQ(count, 0);
  }
  for (int at = 0; at < length; ++at) {
    bytes[at] ^= 0x10;
    ASSERT_EQ(DecodeSyncState(bytes, length, kBook, read_back, &count), SyncStateRead::kDamaged)
        << at;
    bytes[at] ^= 0x10;
  }
  // Another file number, or the same number given to a book made anew.
  for (const BookIdentity& other : {BookIdentity{kBook.device, 43, kBook.born},
                                    BookIdentity{kBook.device, kBook.inode, kBook.born + 1}}) {
    EXPECT_EQ(DecodeSyncState(bytes, length, other, read_back, &count), SyncStateRead::kOtherBook);
    EXPECT_EQ(count, 0);
  }
  // Names that are no .ics file of the folder, or one name twice, though the hash is right.
  for (const char* name : {"../x.ics", "a.ics", "b.txt", "dir/b.ics", ".ics"}) {
    pairs[1] = PairOf(11, "eleven", name, 2);
    const int bad = EncodeSyncState(kBook, pairs, 2, bytes);
    EXPECT_EQ(DecodeSyncState(bytes, bad, kBook, read_back, &count), SyncStateRead::kDamaged)
        << name;
  }
}

}  // namespace
