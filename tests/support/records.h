// Slots, records and whole data files as the bytes that the tests compare, built one way for every
// test: a slot is its category, its little-endian year, its length byte and 60 text bytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kalvet_test {

constexpr size_t kSlotSize = 64;
constexpr size_t kRecordSize = 1280;
constexpr size_t kFileSize = 366 * kRecordSize;
// The record of May 1, the day of most tests: the records run from January 1 with February 29
// always there, and this one crosses a 4 KiB page boundary.
constexpr size_t kMay1 = 121;

// One slot; the text bytes after the text are rest and then spaces, as creation leaves them.
inline std::string Slot(int category, int year, const std::string& text,
                        const std::string& rest = "") {
  std::string slot(kSlotSize, ' ');
  slot[0] = static_cast<char>(category);
  slot[1] = static_cast<char>(year & 0xFF);
  slot[2] = static_cast<char>((year >> 8) & 0xFF);
  slot[3] = static_cast<char>(text.size());
  slot.replace(4, text.size(), text);
  slot.replace(4 + text.size(), rest.size(), rest);
  return slot;
}

// A slot as the creation writes it: 00 00 00 3C and 60 spaces.
inline const std::string kEmptySlot = Slot(0, 0, std::string(60, ' '));

// A record of the given slots followed by creation-fresh empty slots.
inline std::string RecordOf(const std::vector<std::string>& slots) {
  std::string record;
  for (const std::string& slot : slots) record += slot;
  while (record.size() < kRecordSize) record += kEmptySlot;
  return record;
}

inline std::string EmptyRecord() {
  return RecordOf({});
}

// A file as the creation writes it.
inline std::string EmptyFile() {
  std::string file;
  const std::string record = EmptyRecord();
  for (int i = 0; i < 366; ++i) file += record;
  return file;
}

// An empty file but for one day's record.
inline std::string FileWithDay(size_t day_index, const std::string& record) {
  std::string file = EmptyFile();
  file.replace(kRecordSize * day_index, kRecordSize, record);
  return file;
}

}  // namespace kalvet_test
