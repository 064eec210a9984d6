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
uint64_t seen[kSeenSize];  // a name's hash, or 0 where none

bool SeenBefore(const char* name, int length) {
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

}  // namespace

int EncodeSyncState(const BookIdentity& book, const SyncedNote* pairs, int count, char* out) {
  char* at = out;
  memcpy(at, kMagic, kMagicLength);
  at += kMagicLength;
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
  at = PutNumber(at, FileHash(out, at - out), 8);
  return static_cast<int>(at - out);
}

SyncStateRead DecodeSyncState(const char* bytes, int length, const BookIdentity& book,
                              SyncedNote* pairs, int* count) {
  *count = 0;
  if (length < kMagicLength + 8 + 8 + 8 + 4 + 8 || memcmp(bytes, kMagic, kMagicLength) != 0) {
    return SyncStateRead::kDamaged;
  }
  Reader check = {bytes + length - 8, bytes + length, true};
  if (TakeNumber(check, 8) != FileHash(bytes, length - 8)) return SyncStateRead::kDamaged;
  Reader reader = {bytes + kMagicLength, bytes + length - 8, true};
  const uint64_t device = TakeNumber(reader, 8);
  const uint64_t inode = TakeNumber(reader, 8);
  const auto born = static_cast<int64_t>(TakeNumber(reader, 8));
  const uint64_t pair_count = TakeNumber(reader, 4);
  if (pair_count > static_cast<uint64_t>(kMaxSyncNotes)) return SyncStateRead::kDamaged;
  memset(seen, 0, sizeof seen);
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
        SeenBefore(pair.name, name_length)) {
      return SyncStateRead::kDamaged;
    }
  }
  if (!reader.ok || reader.at != reader.end) return SyncStateRead::kDamaged;
  if (device != book.device || inode != book.inode || born != book.born)
    return SyncStateRead::kOtherBook;
  *count = static_cast<int>(pair_count);
  return SyncStateRead::kRead;
}
