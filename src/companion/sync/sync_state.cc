#include "companion/sync/sync_state.h"

#include <cstring>

namespace {

constexpr char kMagic[] = "KALVET-SYNC 2\n";
constexpr int kMagicLength = sizeof kMagic - 1;

char* PutNumber(char* at, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) *at++ = static_cast<char>(value >> (8 * i) & 0xFF);
  return at;
}

struct Reader {
  const char* at;
  const char* end;
  bool ok;
};

uint64_t TakeNumber(Reader& reader, int bytes) {
  if (reader.end - reader.at < bytes) {
    reader.ok = false;
    return 0;
  }
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= uint64_t{static_cast<unsigned char>(reader.at[i])} << (8 * i);
  }
  reader.at += bytes;
  return value;
}

void TakeBytes(Reader& reader, char* out, int length) {
  if (reader.end - reader.at < length) {
    reader.ok = false;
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
  for (int i = 0; i < length; ++i) {
    if (name[i] == '/' || name[i] == '\\' || name[i] == '\0') return false;
  }
  return true;
}

// The names of the pairs, for finding one twice.
constexpr int kSeenSize = 16384;
static_assert(kSeenSize >= 2 * kMaxSyncNotes);

// seen: a name's hash, or 0 where none.
bool SeenBefore(uint64_t* seen, const char* name, int length) {
  uint64_t hash = FileHash(name, length);
  if (hash == 0) hash = 1;
  for (int at = static_cast<int>(hash & (kSeenSize - 1));; at = (at + 1) & (kSeenSize - 1)) {
    if (seen[at] == hash) return true;  // a hash twice is taken as a name twice: damaged
    if (seen[at] == 0) {
      seen[at] = hash;
      return false;
    }
  }
}

constexpr int kHeaderLength = kMagicLength + 4 + 8 + 8 + 8 + 4;

int PartLength(const char* bytes) {
  Reader reader = {bytes + kMagicLength, bytes + kMagicLength + 4, true};
  return static_cast<int>(TakeNumber(reader, 4));
}

// One part, whole and of the length it says: kRead with its pairs where it is the book's.
SyncStateRead DecodePart(const char* bytes, int length, const BookIdentity& book, SyncedNote* pairs,
                         int* count) {
  Reader check = {bytes + length - 8, bytes + length, true};
  if (TakeNumber(check, 8) != FileHash(bytes, length - 8)) return SyncStateRead::kDamaged;
  Reader reader = {bytes + kMagicLength + 4, bytes + length - 8, true};
  const uint64_t device = TakeNumber(reader, 8);
  const uint64_t inode = TakeNumber(reader, 8);
  const auto born = static_cast<int64_t>(TakeNumber(reader, 8));
  if (device != book.device || inode != book.inode || born != book.born) {
    return SyncStateRead::kOtherBook;
  }
  const uint64_t pair_count = TakeNumber(reader, 4);
  if (pair_count > static_cast<uint64_t>(kMaxSyncNotes)) return SyncStateRead::kDamaged;
  uint64_t seen[kSeenSize] = {};
  for (uint64_t i = 0; i < pair_count && reader.ok; ++i) {
    SyncedNote& pair = pairs[i];
    pair = SyncedNote{};
    pair.day_index = static_cast<int16_t>(TakeNumber(reader, 2));
    pair.note.category = static_cast<SlotCategory>(TakeNumber(reader, 1));
    pair.note.year[0] = static_cast<uint8_t>(TakeNumber(reader, 1));
    pair.note.year[1] = static_cast<uint8_t>(TakeNumber(reader, 1));
    pair.note.text_length = static_cast<uint8_t>(TakeNumber(reader, 1));
    if (pair.day_index < 0 || pair.day_index >= DaysPerFile || pair.note.category == kEmptySlot ||
        pair.note.text_length > SlotTextBytes) {
      return SyncStateRead::kDamaged;
    }
    TakeBytes(reader, pair.note.text, pair.note.text_length);
    pair.hash = TakeNumber(reader, 8);
    const auto name_length = static_cast<int>(TakeNumber(reader, 1));
    TakeBytes(reader, pair.name, name_length);
    if (!reader.ok || !EndsWithIcs(pair.name, name_length) || !PlainName(pair.name, name_length) ||
        SeenBefore(seen, pair.name, name_length)) {
      return SyncStateRead::kDamaged;
    }
  }
  if (!reader.ok || reader.at != reader.end) return SyncStateRead::kDamaged;
  *count = static_cast<int>(pair_count);
  return SyncStateRead::kRead;
}

}  // namespace

int EncodeSyncState(const BookIdentity& book, const SyncedNote* pairs, int count, char* out) {
  char* at = out;
  memcpy(at, kMagic, kMagicLength);
  at += kMagicLength;
  at = PutNumber(at, 0, 4);  // the part's length, known at its end
  at = PutNumber(at, book.device, 8);
  at = PutNumber(at, book.inode, 8);
  at = PutNumber(at, static_cast<uint64_t>(book.born), 8);
  at = PutNumber(at, static_cast<uint64_t>(count), 4);
  for (int i = 0; i < count; ++i) {
    const SyncedNote& pair = pairs[i];
    at = PutNumber(at, static_cast<uint16_t>(pair.day_index), 2);
    *at++ = static_cast<char>(pair.note.category);
    *at++ = static_cast<char>(pair.note.year[0]);
    *at++ = static_cast<char>(pair.note.year[1]);
    const int text_length = SlotTextLength(pair.note);
    *at++ = static_cast<char>(text_length);
    memcpy(at, pair.note.text, static_cast<size_t>(text_length));
    at += text_length;
    at = PutNumber(at, pair.hash, 8);
    const auto name_length = static_cast<int>(strlen(pair.name));
    *at++ = static_cast<char>(name_length);
    memcpy(at, pair.name, static_cast<size_t>(name_length));
    at += name_length;
  }
  PutNumber(out + kMagicLength, static_cast<uint64_t>(at + 8 - out), 4);
  at = PutNumber(at, FileHash(out, at - out), 8);
  return static_cast<int>(at - out);
}

SyncStateRead DecodeSyncState(const char* bytes, int length, const BookIdentity& book,
                              SyncedNote* pairs, int* count, SyncStatePart* part) {
  *count = 0;
  SyncStatePart found = {-1, -1};
  int found_count = 0;
  int parts = 0;
  bool damaged = length == 0;
  for (int at = 0; at < length && !damaged; ++parts) {
    const int part_length = length - at >= kHeaderLength ? PartLength(bytes + at) : 0;
    damaged = parts == kMaxSyncBooks || part_length < kHeaderLength + 8 ||
              part_length > length - at || memcmp(bytes + at, kMagic, kMagicLength) != 0;
    if (damaged) break;
    int part_count = 0;
    const SyncStateRead read = DecodePart(bytes + at, part_length, book, pairs, &part_count);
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
