#include "companion/sync/sync_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "store/crc32.h"

namespace {

char bytes[kSyncStateCapacity];
char rewritten[kSyncStateCapacity];
SyncedNote pairs[kMaxSyncNotes];
SyncedNote read_back[kMaxSyncNotes];
KnownOther others[kMaxKnownOthers];
KnownOther others_back[kMaxKnownOthers];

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

void ExpectSamePair(const SyncedNote& read, const SyncedNote& written) {
  EXPECT_EQ(read.day_index, written.day_index);
  EXPECT_EQ(memcmp(&read.note, &written.note, sizeof written.note), 0);
  EXPECT_EQ(read.hash, written.hash);
  EXPECT_TRUE(SameSeen(read.seen, written.seen));
  EXPECT_STREQ(read.name, written.name);
  EXPECT_EQ(read.name_hash, NameHash(written.name, static_cast<int>(strlen(written.name))));
}

constexpr int64_t kStamp = 1'700'000'000'123'456'789;

constexpr BookIdentity kBook = {0x0102030405060708u, 42, 1700000000123456789};

TEST(SyncState, ReadsBackWhatItWrote) {
  pairs[0] = PairOf(0, "", "a.ics", 0);
  pairs[1] =
      PairOf(365, std::string(60, '\x82').c_str(), (std::string(251, 'n') + ".ics").c_str(), ~0ull);
  pairs[1].seen = {~0ull, 1, INT64_MAX, INT64_MIN, -1};
  const int length = EncodeSyncState(kBook, kStamp, pairs, 2, bytes);
  int count = -1;
  int64_t stamp = 0;
  ASSERT_EQ(DecodeSyncState(bytes, length, kBook, read_back, &count, nullptr, &stamp),
            SyncStateRead::kRead);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(stamp, kStamp);
  for (int i = 0; i < 2; ++i) ExpectSamePair(read_back[i], pairs[i]);
  // The largest part fits.
  for (int i = 0; i < kMaxSyncNotes; ++i) {
    char name[kFileNameCapacity];
    snprintf(name, sizeof name, "%0*d.ics", kFileNameCapacity - 5, i);
    pairs[i] = PairOf(i % DaysPerFile, std::string(60, 'x').c_str(), name, i);
  }
  for (int i = 0; i < kMaxKnownOthers; ++i) others[i] = {static_cast<uint64_t>(i), {1, 2, 3, 4, 5}};
  EXPECT_EQ(EncodeSyncState(kBook, kStamp, pairs, kMaxSyncNotes, bytes, others, kMaxKnownOthers),
            kSyncPartCapacity);
  count = -1;
  int other_count = -1;
  EXPECT_EQ(DecodeSyncState(bytes, kSyncPartCapacity, kBook, read_back, &count, nullptr, nullptr,
                            others_back, &other_count),
            SyncStateRead::kRead);
  EXPECT_EQ(count, kMaxSyncNotes);
  EXPECT_EQ(other_count, kMaxKnownOthers);
}

// The other files known, each by its name's hash and its facts, read back in their order.
TEST(SyncState, ReadsBackTheOtherFilesKnown) {
  pairs[0] = PairOf(10, "ten", "a.ics", 1);
  others[0] = {42, {7, 8, 9, 10, 11}};
  others[1] = {~0ull, {~0ull, 1, INT64_MAX, INT64_MIN, -1}};
  const int length = EncodeSyncState(kBook, kStamp, pairs, 1, bytes, others, 2);
  int count = -1;
  int other_count = -1;
  ASSERT_EQ(DecodeSyncState(bytes, length, kBook, read_back, &count, nullptr, nullptr, others_back,
                            &other_count),
            SyncStateRead::kRead);
  ASSERT_EQ(other_count, 2);
  EXPECT_EQ(memcmp(others_back, others, 2 * sizeof(KnownOther)), 0);
  // Cut within them: damaged.
  EXPECT_EQ(DecodeSyncState(bytes, length - 10, kBook, read_back, &count, nullptr, nullptr,
                            others_back, &other_count),
            SyncStateRead::kDamaged);
}

// Names alike but for a byte or two, anywhere in them, are different names, not one name twice:
// a phone's numbered files, the program's own.
// A part of the form before the names' hashes were kept (written here from one of today's, each
// pair's hash of its name taken out) is read as it was written, each name hashed as it is read.
TEST(SyncState, ReadsAPartOfTheFormBefore) {
  pairs[0] = PairOf(0, "", "a.ics", 7);
  pairs[1] = PairOf(59, "leap day", "kalvet-0229-0123456789abcdef-1.ics", 8);
  pairs[1].seen = {1, 2, 3, 4, 5};
  others[0] = {99, {6, 7, 8, 9, 10}};
  const int length = EncodeSyncState(kBook, kStamp, pairs, 2, bytes, others, 1);
  constexpr int kHeader = 14 + 4 + 8 + 8 + 8 + 8 + 4;
  memcpy(rewritten, bytes, kHeader);
  memcpy(rewritten, "KALVET-SYNC 3\n", 14);
  int from = kHeader;
  int to = kHeader;
  for (int i = 0; i < 2; ++i) {
    const int fixed = 6 + static_cast<unsigned char>(bytes[from + 5]) + 8 + 40;
    memcpy(rewritten + to, bytes + from, static_cast<size_t>(fixed));
    from += fixed + 8;  // the name's hash left out
    to += fixed;
    const int name = 1 + static_cast<unsigned char>(bytes[from]);
    memcpy(rewritten + to, bytes + from, static_cast<size_t>(name));
    from += name;
    to += name;
  }
  memcpy(rewritten + to, bytes + from, static_cast<size_t>(length - 4 - from));
  to += length - 4 - from;
  const uint32_t part_length = static_cast<uint32_t>(to + 4);
  memcpy(rewritten + 14, &part_length, 4);
  const uint32_t crc = Crc32(reinterpret_cast<const uint8_t*>(rewritten), to);
  memcpy(rewritten + to, &crc, 4);
  ASSERT_EQ(to + 4, length - 16);
  int count = -1;
  int64_t stamp = 0;
  int other_count = -1;
  ASSERT_EQ(DecodeSyncState(rewritten, to + 4, kBook, read_back, &count, nullptr, &stamp,
                            others_back, &other_count),
            SyncStateRead::kRead);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(stamp, kStamp);
  for (int i = 0; i < 2; ++i) ExpectSamePair(read_back[i], pairs[i]);
  ASSERT_EQ(other_count, 1);
  EXPECT_EQ(others_back[0].name_hash, 99u);
  EXPECT_TRUE(SameSeen(others_back[0].seen, others[0].seen));
  // Read as today's form, the same bytes, their CRC made again, are damaged.
  memcpy(rewritten, "KALVET-SYNC 4\n", 14);
  const uint32_t crc_again = Crc32(reinterpret_cast<const uint8_t*>(rewritten), to);
  memcpy(rewritten + to, &crc_again, 4);
  EXPECT_EQ(DecodeSyncState(rewritten, to + 4, kBook, read_back, &count), SyncStateRead::kDamaged);
}

TEST(SyncState, NamesAlikeButForAByteAreReadAsTheirs) {
  for (const char* form : {"event-%06d.ics", "%d.ics", "kalvet-0101-%016x-1.ics",
                           "a-much-longer-name-of-a-calendar-file-number-%08d.ics"}) {
    for (int i = 0; i < kMaxSyncNotes; ++i) {
      char name[kFileNameCapacity];
      snprintf(name, sizeof name, form, i * 1000);
      pairs[i] = PairOf(i % DaysPerFile, "note", name, static_cast<uint64_t>(i));
    }
    const int length = EncodeSyncState(kBook, kStamp, pairs, kMaxSyncNotes, bytes);
    int count = -1;
    EXPECT_EQ(DecodeSyncState(bytes, length, kBook, read_back, &count), SyncStateRead::kRead)
        << form;
    EXPECT_EQ(count, kMaxSyncNotes) << form;
  }
}

TEST(SyncState, AnythingButAWholeRecordOfThisBookIsNone) {
  pairs[0] = PairOf(10, "ten", "a.ics", 1);
  pairs[1] = PairOf(11, "eleven", "b.ics", 2);
  const int length = EncodeSyncState(kBook, kStamp, pairs, 2, bytes);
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
    const int bad = EncodeSyncState(kBook, kStamp, pairs, 2, bytes);
    EXPECT_EQ(DecodeSyncState(bytes, bad, kBook, read_back, &count), SyncStateRead::kDamaged)
        << name;
  }
}

// Books that share the folder each keep their part: each reads its own, a sync of one rewrites
// only its own, a book new to the record adds its part after the others, and beyond the books a
// record keeps the first part goes. Two parts of one book are damaged.
TEST(SyncState, EachBookItsOwnPart) {
  const auto book = [](uint64_t inode) { return BookIdentity{7, inode, 99}; };
  static char part[kSyncPartCapacity];
  int length = 0;
  for (uint64_t inode = 1; inode <= 2; ++inode) {
    pairs[0] = PairOf(static_cast<int>(inode), "note", "a.ics", inode);
    const int part_length = EncodeSyncState(book(inode), kStamp, pairs, 1, part);
    SyncStatePart where = {-1, -1};
    int count = 0;
    const SyncStateRead read =
        length == 0 ? SyncStateRead::kOtherBook
                    : DecodeSyncState(bytes, length, book(inode), read_back, &count, &where);
    ASSERT_EQ(read, SyncStateRead::kOtherBook);
    EXPECT_EQ(where.start, -1);
    length = ReplaceSyncPart(bytes, length, where, part, part_length, rewritten);
    memcpy(bytes, rewritten, static_cast<size_t>(length));
  }
  const auto day_of = [&](uint64_t inode) {
    int count = 0;
    SyncStatePart where{};
    if (DecodeSyncState(bytes, length, book(inode), read_back, &count, &where) !=
        SyncStateRead::kRead) {
      return -1;
    }
    EXPECT_EQ(count, 1);
    return static_cast<int>(read_back[0].day_index);
  };
  EXPECT_EQ(day_of(1), 1);
  EXPECT_EQ(day_of(2), 2);
  // Book 1 rewritten: book 2's part as it was.
  SyncStatePart where{};
  int count = 0;
  ASSERT_EQ(DecodeSyncState(bytes, length, book(1), read_back, &count, &where),
            SyncStateRead::kRead);
  EXPECT_EQ(where.start, 0);
  pairs[0] = PairOf(100, "changed", "a.ics", 1);
  int part_length = EncodeSyncState(book(1), kStamp, pairs, 1, part);
  length = ReplaceSyncPart(bytes, length, where, part, part_length, rewritten);
  memcpy(bytes, rewritten, static_cast<size_t>(length));
  EXPECT_EQ(day_of(1), 100);
  EXPECT_EQ(day_of(2), 2);
  // Books 3 to 5 added: the record keeps four, and book 1's part, the first, is gone.
  for (uint64_t inode = 3; inode <= 5; ++inode) {
    pairs[0] = PairOf(static_cast<int>(inode), "note", "a.ics", inode);
    part_length = EncodeSyncState(book(inode), kStamp, pairs, 1, part);
    ASSERT_NE(DecodeSyncState(bytes, length, book(inode), read_back, &count, &where),
              SyncStateRead::kDamaged);
    length = ReplaceSyncPart(bytes, length, where, part, part_length, rewritten);
    memcpy(bytes, rewritten, static_cast<size_t>(length));
  }
  EXPECT_EQ(day_of(1), -1);
  for (int inode = 2; inode <= 5; ++inode) EXPECT_EQ(day_of(static_cast<uint64_t>(inode)), inode);
  // A part of book 2 twice.
  part_length = EncodeSyncState(book(2), kStamp, pairs, 1, part);
  memcpy(bytes, part, static_cast<size_t>(part_length));
  memcpy(bytes + part_length, part, static_cast<size_t>(part_length));
  EXPECT_EQ(DecodeSyncState(bytes, 2 * part_length, book(2), read_back, &count),
            SyncStateRead::kDamaged);
}

}  // namespace
