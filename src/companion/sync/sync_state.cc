#include "companion/sync/sync_state.h"

#include <bit>
#include <cstring>

#include "store/crc32.h"

namespace {

constexpr char kMagic[] = "KALVET-SYNC 4\n";
// The part before the names' hashes were kept: each name hashed as it is read.
constexpr char kHashlessMagic[] = "KALVET-SYNC 3\n";
// The part before the files' facts were kept: read as one whose files are all to be read.
constexpr char kFactlessMagic[] = "KALVET-SYNC 2\n";
constexpr int kMagicLength = sizeof kMagic - 1;
static_assert(sizeof kFactlessMagic == sizeof kMagic && sizeof kHashlessMagic == sizeof kMagic);

// Numbers are little-endian. Speed: on a little-endian machine a number is one copy, not a byte
// at a time.
template <int kBytes>
char* PutNumber(char* at, uint64_t value) {
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(at, &value, kBytes);
  } else {
    for (int i = 0; i < kBytes; ++i) at[i] = static_cast<char>(value >> (8 * i) & 0xFF);
  }
  return at + kBytes;
}

char* PutSeen(char* at, const FileSeen& seen) {
  at = PutNumber<8>(at, seen.device);
  at = PutNumber<8>(at, seen.inode);
  at = PutNumber<8>(at, static_cast<uint64_t>(seen.size));
  at = PutNumber<8>(at, static_cast<uint64_t>(seen.modified_ns));
  return PutNumber<8>(at, static_cast<uint64_t>(seen.changed_ns));
}

struct Reader {
  const char* at;
  const char* end;
  bool ok;
};

template <int kBytes>
uint64_t TakeNumber(Reader& reader) {
  if (reader.end - reader.at < kBytes) {
    reader.ok = false;
    reader.at = reader.end;
    return 0;
  }
  uint64_t value = 0;
  if constexpr (std::endian::native == std::endian::little) {
    memcpy(&value, reader.at, kBytes);
  } else {
    for (int i = 0; i < kBytes; ++i) {
      value |= uint64_t{static_cast<unsigned char>(reader.at[i])} << (8 * i);
    }
  }
  reader.at += kBytes;
  return value;
}

FileSeen TakeSeen(Reader& reader) {
  FileSeen seen;
  // Speed: the five numbers in one copy where the machine keeps them as the record does.
  if constexpr (std::endian::native == std::endian::little && sizeof(FileSeen) == 40) {
    if (reader.end - reader.at >= 40) {
      memcpy(&seen, reader.at, 40);
      reader.at += 40;
      return seen;
    }
  }
  seen.device = TakeNumber<8>(reader);
  seen.inode = TakeNumber<8>(reader);
  seen.size = static_cast<int64_t>(TakeNumber<8>(reader));
  seen.modified_ns = static_cast<int64_t>(TakeNumber<8>(reader));
  seen.changed_ns = static_cast<int64_t>(TakeNumber<8>(reader));
  return seen;
}

void TakeBytes(Reader& reader, char* out, int length) {
  if (reader.end - reader.at < length) {
    reader.ok = false;
    reader.at = reader.end;
    return;
  }
  memcpy(out, reader.at, static_cast<size_t>(length));
  reader.at += length;
}

bool EndsWithIcs(const char* name, int length) {
  return length > 4 && memcmp(name + length - 4, ".ics", 4) == 0;
}

// A name of the folder itself: no separator, not a dot name.
bool PlainName(const char* name, int length) {
  if (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.'))) return false;
  return memchr(name, '/', static_cast<size_t>(length)) == nullptr &&
         memchr(name, '\\', static_cast<size_t>(length)) == nullptr &&
         memchr(name, '\0', static_cast<size_t>(length)) == nullptr;
}

// The names of the pairs, for finding one twice.
constexpr int kSeenSize = 16384;
static_assert(kSeenSize >= 2 * kMaxSyncNotes);

// seen: a name's hash, or 0 where none.
bool SeenBefore(uint64_t* seen, uint64_t hash) {
  if (hash == 0) hash = 1;
  for (int at = static_cast<int>(hash & (kSeenSize - 1));; at = (at + 1) & (kSeenSize - 1)) {
    if (seen[at] == hash) return true;  // a hash twice is taken as a name twice: damaged
    if (seen[at] == 0) {
      seen[at] = hash;
      return false;
    }
  }
}

// The shortest part: the magic, the length, the book and the count (the factless part's; a part
// with facts holds its stamp too).
constexpr int kHeaderLength = kMagicLength + 4 + 8 + 8 + 8 + 4;

int PartLength(const char* bytes) {
  Reader reader = {bytes + kMagicLength, bytes + kMagicLength + 4, true};
  return static_cast<int>(TakeNumber<4>(reader));
}

uint32_t Checksum(const char* bytes, int64_t length) {
  return Crc32(reinterpret_cast<const uint8_t*>(bytes), static_cast<int>(length));
}

// One part, whole and of the length it says: kRead with its pairs where it is the book's.
SyncStateRead DecodePart(const char* bytes, int length, const BookIdentity& book, SyncedNote* pairs,
                         int* count, int64_t* stamp_ns, KnownOther* others, int* other_count) {
  const bool factless = memcmp(bytes, kFactlessMagic, kMagicLength) == 0;
  const bool hashed = memcmp(bytes, kMagic, kMagicLength) == 0;
  const int check_length = factless ? 8 : 4;
  if (length < kHeaderLength + (factless ? 0 : 8) + check_length) return SyncStateRead::kDamaged;
  Reader check = {bytes + length - check_length, bytes + length, true};
  if (factless ? TakeNumber<8>(check) != FileHash(bytes, length - 8)
               : TakeNumber<4>(check) != Checksum(bytes, length - 4)) {
    return SyncStateRead::kDamaged;
  }
  Reader reader = {bytes + kMagicLength + 4, bytes + length - check_length, true};
  const uint64_t device = TakeNumber<8>(reader);
  const uint64_t inode = TakeNumber<8>(reader);
  const auto born = static_cast<int64_t>(TakeNumber<8>(reader));
  if (device != book.device || inode != book.inode || born != book.born) {
    return SyncStateRead::kOtherBook;
  }
  *stamp_ns = factless ? 0 : static_cast<int64_t>(TakeNumber<8>(reader));
  const uint64_t pair_count = TakeNumber<4>(reader);
  if (pair_count > static_cast<uint64_t>(kMaxSyncNotes)) return SyncStateRead::kDamaged;
  uint64_t seen[kSeenSize] = {};
  // Speed: each pair's fixed fields are known to be there by one test, then taken as they are.
  const int facts_length = (factless ? 0 : 40) + (hashed ? 8 : 0);
  for (uint64_t i = 0; i < pair_count; ++i) {
    SyncedNote& pair = pairs[i];
    if (reader.end - reader.at < 6) return SyncStateRead::kDamaged;
    Reader head = {reader.at, reader.at + 6, true};
    pair.day_index = static_cast<int16_t>(TakeNumber<2>(head));
    // The note's bytes beyond its text are 0, as the merge compares notes whole.
    memset(&pair.note, 0, sizeof pair.note);
    memcpy(&pair.note, head.at, 4);  // category, year and text length, as the record has them
    reader.at += 6;
    if (pair.day_index < 0 || pair.day_index >= DaysPerFile || pair.note.category == kEmptySlot ||
        pair.note.text_length > SlotTextBytes ||
        reader.end - reader.at < pair.note.text_length + 8 + facts_length + 1) {
      return SyncStateRead::kDamaged;
    }
    memcpy(pair.note.text, reader.at, pair.note.text_length);
    Reader fixed = {reader.at + pair.note.text_length, reader.end, true};
    pair.hash = TakeNumber<8>(fixed);
    pair.seen = FileSeen{};
    if (!factless) pair.seen = TakeSeen(fixed);
    // Speed: the name's hash as the record keeps it, where it was hashed again at every sync. The
    // record's CRC tells a hash that is not as written, and the layout's number changes with the
    // way names are hashed.
    if (hashed) pair.name_hash = TakeNumber<8>(fixed);
    const auto name_length = static_cast<int>(TakeNumber<1>(fixed));
    TakeBytes(fixed, pair.name, name_length);
    if (!fixed.ok) return SyncStateRead::kDamaged;
    reader.at = fixed.at;
    pair.name[name_length] = '\0';
    if (!hashed) pair.name_hash = NameHash(pair.name, name_length);
    if (!EndsWithIcs(pair.name, name_length) || !PlainName(pair.name, name_length) ||
        SeenBefore(seen, pair.name_hash)) {
      return SyncStateRead::kDamaged;
    }
  }
  uint64_t known = 0;
  if (!factless) {
    known = TakeNumber<4>(reader);
    if (known > static_cast<uint64_t>(kMaxKnownOthers) ||
        static_cast<uint64_t>(reader.end - reader.at) != known * 48) {
      return SyncStateRead::kDamaged;
    }
    for (uint64_t i = 0; i < known && others != nullptr; ++i) {
      others[i].name_hash = TakeNumber<8>(reader);
      others[i].seen = TakeSeen(reader);
    }
    if (others == nullptr) reader.at = reader.end;
  }
  if (!reader.ok || reader.at != reader.end) return SyncStateRead::kDamaged;
  *count = static_cast<int>(pair_count);
  *other_count = others != nullptr ? static_cast<int>(known) : 0;
  return SyncStateRead::kRead;
}

}  // namespace

int EncodeSyncState(const BookIdentity& book, int64_t stamp_ns, const SyncedNote* pairs, int count,
                    char* out, const KnownOther* others, int other_count) {
  char* at = out;
  memcpy(at, kMagic, kMagicLength);
  at += kMagicLength;
  at = PutNumber<4>(at, 0);  // the part's length, known at its end
  at = PutNumber<8>(at, book.device);
  at = PutNumber<8>(at, book.inode);
  at = PutNumber<8>(at, static_cast<uint64_t>(book.born));
  at = PutNumber<8>(at, static_cast<uint64_t>(stamp_ns));
  at = PutNumber<4>(at, static_cast<uint64_t>(count));
  for (int i = 0; i < count; ++i) {
    const SyncedNote& pair = pairs[i];
    at = PutNumber<2>(at, static_cast<uint16_t>(pair.day_index));
    *at++ = static_cast<char>(pair.note.category);
    *at++ = static_cast<char>(pair.note.year[0]);
    *at++ = static_cast<char>(pair.note.year[1]);
    const int text_length = SlotTextLength(pair.note);
    *at++ = static_cast<char>(text_length);
    memcpy(at, pair.note.text, static_cast<size_t>(text_length));
    at += text_length;
    at = PutNumber<8>(at, pair.hash);
    at = PutSeen(at, pair.seen);
    const auto name_length = static_cast<int>(strlen(pair.name));
    at = PutNumber<8>(at, NameHash(pair.name, name_length));
    *at++ = static_cast<char>(name_length);
    memcpy(at, pair.name, static_cast<size_t>(name_length));
    at += name_length;
  }
  at = PutNumber<4>(at, static_cast<uint64_t>(other_count));
  for (int i = 0; i < other_count; ++i) {
    at = PutNumber<8>(at, others[i].name_hash);
    at = PutSeen(at, others[i].seen);
  }
  PutNumber<4>(out + kMagicLength, static_cast<uint64_t>(at + 4 - out));
  at = PutNumber<4>(at, Checksum(out, at - out));
  return static_cast<int>(at - out);
}

SyncStateRead DecodeSyncState(const char* bytes, int length, const BookIdentity& book,
                              SyncedNote* pairs, int* count, SyncStatePart* part, int64_t* stamp_ns,
                              KnownOther* others, int* other_count) {
  *count = 0;
  int64_t stamp = 0;
  int known = 0;
  if (other_count != nullptr) *other_count = 0;
  SyncStatePart found = {-1, -1};
  int found_count = 0;
  int parts = 0;
  bool damaged = length == 0;
  for (int at = 0; at < length && !damaged; ++parts) {
    const int part_length = length - at >= kHeaderLength ? PartLength(bytes + at) : 0;
    damaged = parts == kMaxSyncBooks || part_length < kHeaderLength + 4 ||
              part_length > length - at ||
              (memcmp(bytes + at, kMagic, kMagicLength) != 0 &&
               memcmp(bytes + at, kHashlessMagic, kMagicLength) != 0 &&
               memcmp(bytes + at, kFactlessMagic, kMagicLength) != 0);
    if (damaged) break;
    int part_count = 0;
    const SyncStateRead read =
        DecodePart(bytes + at, part_length, book, pairs, &part_count, &stamp, others, &known);
    damaged = read == SyncStateRead::kDamaged || (read == SyncStateRead::kRead && found.start >= 0);
    if (read == SyncStateRead::kRead) {
      found = {at, at + part_length};
      found_count = part_count;
    }
    at += part_length;
  }
  if (part != nullptr) *part = damaged ? SyncStatePart{-1, -1} : found;
  if (damaged) return SyncStateRead::kDamaged;
  if (found.start < 0) return SyncStateRead::kOtherBook;
  *count = found_count;
  if (stamp_ns != nullptr) *stamp_ns = stamp;
  if (other_count != nullptr) *other_count = known;
  return SyncStateRead::kRead;
}

int ReplaceSyncPart(const char* old, int old_length, SyncStatePart old_part, const char* part,
                    int part_length, char* out) {
  char* at = out;
  if (old_part.start >= 0) {
    memcpy(at, old, static_cast<size_t>(old_part.start));
    at += old_part.start;
    memcpy(at, part, static_cast<size_t>(part_length));
    at += part_length;
    memcpy(at, old + old_part.end, static_cast<size_t>(old_length - old_part.end));
    at += old_length - old_part.end;
    return static_cast<int>(at - out);
  }
  // The other books' parts, but the first ones beyond the room left.
  int others = 0;
  for (int i = 0; i < old_length; i += PartLength(old + i)) ++others;
  int from = 0;
  for (; others > kMaxSyncBooks - 1; --others) from += PartLength(old + from);
  memcpy(at, old + from, static_cast<size_t>(old_length - from));
  at += old_length - from;
  memcpy(at, part, static_cast<size_t>(part_length));
  at += part_length;
  return static_cast<int>(at - out);
}
