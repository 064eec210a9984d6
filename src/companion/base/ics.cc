#include "companion/base/ics.h"

#include <cstring>

#include "services/numbers.h"

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037u;
constexpr uint64_t kFnvPrime = 1099511628211u;

// One byte into an FNV-1a hash.
constexpr uint64_t Fnv1aStep(uint64_t hash, unsigned char byte) {
  return (hash ^ byte) * kFnvPrime;
}

[[gnu::always_inline]] inline uint64_t Fnv1a(uint64_t hash, const unsigned char* p,
                                             int64_t length) {
  const unsigned char* const end = p + length;
  // Speed: eight bytes a turn of the loop, then four, two and one as the rest has them: every
  // event's text goes through it.
  for (; end - p >= 8; p += 8) {
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) hash = Fnv1aStep(hash, p[k]);
  }
  if (end - p >= 4) {
#pragma GCC unroll 4
    for (int k = 0; k < 4; ++k) hash = Fnv1aStep(hash, p[k]);
    p += 4;
  }
  if (end - p >= 2) {
    hash = Fnv1aStep(Fnv1aStep(hash, p[0]), p[1]);
    p += 2;
  }
  if (p != end) hash = Fnv1aStep(hash, p[0]);
  return hash;
}

// "00" to "ff", the two lowercase hexadecimal digits of each byte.
struct HexPairs {
  char pair[256][2];
};
constexpr HexPairs MakeHexPairs() {
  HexPairs pairs{};
  for (int i = 0; i < 256; ++i) {
    pairs.pair[i][0] = kLowerHexDigits[i >> 4];
    pairs.pair[i][1] = kLowerHexDigits[i & 0xF];
  }
  return pairs;
}
constexpr HexPairs kHexPairs = MakeHexPairs();

}  // namespace

int FoldContentLine(const char* line, int length, char* out) {
  char* at = out;
  int start = 0;
  int room = kFoldOctets;
  while (length - start > room) {
    int cut = start + room;
    // Back to the first byte of a UTF-8 character...
    while (cut > start && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    // ...and before the backslash of an escape: the backslashes of a run pair off from its
    // start, so an odd run before the cut ends in an escape's first byte.
    int backslashes = 0;
    while (cut - 1 - backslashes >= 0 && line[cut - 1 - backslashes] == '\\') ++backslashes;
    if (backslashes % 2 == 1) --cut;
    if (cut <= start) cut = start + room;  // no boundary at all: bytes that are no UTF-8
    memcpy(at, line + start, static_cast<size_t>(cut - start));
    at += cut - start;
    memcpy(at, "\r\n ", 3);
    at += 3;
    start = cut;
    room = kFoldOctets - 1;  // after the space that begins a continued line
  }
  memcpy(at, line + start, static_cast<size_t>(length - start));
  at += length - start;
  memcpy(at, "\r\n", 2);
  return static_cast<int>(at + 2 - out);
}

uint64_t Fnv1aHash(const void* bytes, int64_t length) {
  return Fnv1a(kFnvOffset, static_cast<const unsigned char*>(bytes), length);
}

uint64_t NoteHash(const EntrySlot& slot) {
  const uint64_t hash =
      Fnv1aStep(Fnv1aStep(Fnv1aStep(kFnvOffset, slot.category), slot.year[0]), slot.year[1]);
  return Fnv1a(hash, reinterpret_cast<const unsigned char*>(slot.text), SlotTextLength(slot));
}

int NoteUid(int month, int day, uint64_t hash, int occurrence, char* out) {
  // The month and the day are below 100.
  char month_day[4];
  PutTwoDigits(PutTwoDigits(month_day, month), day);
  return NoteUidOfDay(month_day, hash, occurrence, out);
}

void PutNoteHash(uint64_t hash, char* out) {
  // Speed: the eight bytes without a loop, the lowest byte's digits last.
#pragma GCC unroll 8
  for (int at = 14; at >= 0; at -= 2) {
    memcpy(out + at, kHexPairs.pair[hash & 0xFF], 2);
    hash >>= 8;
  }
}

UtcTime UtcOf(int64_t seconds) {
  constexpr int64_t kDay = 86400;
  int64_t days = seconds / kDay;
  int64_t rest = seconds % kDay;
  if (rest < 0) {
    rest += kDay;
    --days;
  }
  // The civil date of a day count from 1970-01-01, by eras of 400 years (146,097 days) that
  // begin on March 1, so that the leap day ends each year of the era.
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t day_of_era = days - era * 146097;
  const int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const int64_t day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const int64_t month_from_march = (5 * day_of_year + 2) / 153;
  const int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
  const int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return {static_cast<int>(year),
          static_cast<int>(month),
          static_cast<int>(day_of_year - (153 * month_from_march + 2) / 5 + 1),
          static_cast<int>(rest / 3600),
          static_cast<int>(rest / 60 % 60),
          static_cast<int>(rest % 60)};
}
