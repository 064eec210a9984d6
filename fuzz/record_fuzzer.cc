// Any 1280 bytes as a day's record, as a damaged or foreign file may hold them: the regrouping,
// the listing and the delete command's choice of slot. Input: the record (cut or padded with 0
// bytes), then the ordinal (16 bits, little-endian), the month and the day shown in the listing.
#include <sanitizer/common_interface_defs.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "front/list.h"
#include "fuzz_support.h"
#include "platform/charset-posix.h"
#include "store/delete.h"
#include "store/regroup.h"

namespace {

using kalvet_fuzz::Require;

// Without StartPlatform the console is standard error. During ListDay it is a memory file; the
// fuzzer's and the sanitizers' own reports keep the real standard error.
int real_stderr = -1;
int console_capture = -1;

std::string CaptureListDay(const DayRecord& record, uint8_t month_number, uint8_t day_number) {
  Require(ftruncate(console_capture, 0) == 0 && lseek(console_capture, 0, SEEK_SET) == 0,
          "the capture file can be emptied");
  dup2(console_capture, STDERR_FILENO);
  ListDay(record, month_number, day_number);
  dup2(real_stderr, STDERR_FILENO);
  const off_t length = lseek(console_capture, 0, SEEK_CUR);
  std::string shown(static_cast<size_t>(length), '\0');
  Require(pread(console_capture, shown.data(), shown.size(), 0) == length, "the capture reads");
  return shown;
}

int GroupOf(SlotCategory category) {
  if (category >= 1 && category <= 3) return category;
  return category == kEmptySlot ? 5 : 4;
}

bool SameSlot(const EntrySlot& a, const EntrySlot& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// True when the bytes are well-formed UTF-8 (shortest forms, no surrogates).
bool IsUtf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<uint8_t>(text[i]);
    size_t more = 0;
    uint32_t code = 0;
    if (b < 0x80) {
      ++i;
      continue;
    } else if ((b & 0xE0) == 0xC0) {
      more = 1;
      code = b & 0x1Fu;
    } else if ((b & 0xF0) == 0xE0) {
      more = 2;
      code = b & 0x0Fu;
    } else if ((b & 0xF8) == 0xF0) {
      more = 3;
      code = b & 0x07u;
    } else {
      return false;
    }
    if (i + more >= text.size()) return false;
    for (size_t k = 1; k <= more; ++k) {
      const auto c = static_cast<uint8_t>(text[i + k]);
      if ((c & 0xC0) != 0x80) return false;
      code = (code << 6) | (c & 0x3Fu);
    }
    static constexpr uint32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[more] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += more + 1;
  }
  return true;
}

std::string ExpectedLine(const EntrySlot& slot, int ordinal, uint8_t month_number,
                         uint8_t day_number) {
  std::string line;
  if (slot.category >= 1 && slot.category <= 3) {
    line += static_cast<char>('A' + slot.category - 1);
    line += ' ';
  }
  char fields[48];
  std::snprintf(fields, sizeof fields, "[%2d] %4d.%2u.%2u:", ordinal, SlotYear(slot),
                unsigned{month_number}, unsigned{day_number});
  line += fields;
  const size_t length = slot.text_length > 60 ? 60 : slot.text_length;
  std::string text(3 * length + 3, '\0');
  text.resize(Cp932ToTerminal(slot.text, 0, length, 0, length, text.data()));
  Require(text.size() <= 3 * length, "a CP932 byte takes at most 3 UTF-8 bytes");
  Require(IsUtf8(text), "the shown text is valid UTF-8");
  for (const char c : text) {
    Require(static_cast<uint8_t>(c) >= 0x20 && c != 0x7F, "no control byte of a note is shown");
  }
  line += text;
  line += "\r\n";
  return line;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LC_ALL", "C", 1);
  real_stderr = dup(STDERR_FILENO);
  console_capture = memfd_create("kalvet-console", MFD_CLOEXEC);
  Require(real_stderr >= 0 && console_capture >= 0, "the console can be captured");
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(real_stderr)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint8_t input[DayRecordSize + 4] = {};
  std::memcpy(input, data, size < sizeof input ? size : sizeof input);
  DayRecord record;
  std::memcpy(&record, input, sizeof record);
  const auto ordinal = static_cast<int16_t>(input[DayRecordSize] | input[DayRecordSize + 1] << 8);
  const uint8_t month_number = input[DayRecordSize + 2];
  const uint8_t day_number = input[DayRecordSize + 3];

  std::vector<int> occupied;
  for (int i = 0; i < SlotsPerDay; ++i) {
    if (record.slots[i].category != kEmptySlot) occupied.push_back(i);
  }

  // Deleting: the ordinal-th occupied slot in slot order, -1 exactly outside 1 to the count.
  const int found = FindEntrySlot(record, ordinal);
  if (ordinal < 1 || ordinal > static_cast<int>(occupied.size())) {
    Require(found == -1, "an ordinal outside 1 to the count finds no slot");
  } else {
    Require(found == occupied[static_cast<size_t>(ordinal - 1)], "the ordinal-th occupied slot");
  }

  // Listing: one line per occupied slot, in slot order, numbered from 1.
  const DayRecord listed = record;
  const std::string shown = CaptureListDay(listed, month_number, day_number);
  Require(std::memcmp(&listed, &record, sizeof record) == 0, "listing changes no byte");
  std::string expected;
  for (size_t n = 0; n < occupied.size(); ++n) {
    expected +=
        ExpectedLine(record.slots[occupied[n]], static_cast<int>(n + 1), month_number, day_number);
  }
  // Exact: each line is one statement, and its text shows no control byte of its own.
  Require(shown == expected, "each line is prefix, ordinal, year, date and the slot's text");

  // Regrouping: a stable permutation into A, B, C, other occupied values, empty.
  DayRecord grouped = record;
  RegroupSlots(grouped);
  std::vector<int> order;
  for (int group = 1; group <= 5; ++group) {
    for (int i = 0; i < SlotsPerDay; ++i) {
      if (GroupOf(record.slots[i].category) == group) order.push_back(i);
    }
  }
  for (int i = 0; i < SlotsPerDay; ++i) {
    Require(SameSlot(grouped.slots[i], record.slots[order[static_cast<size_t>(i)]]),
            "regrouping moves whole slots into the stable group order");
  }
  DayRecord again = grouped;
  RegroupSlots(again);
  Require(std::memcmp(&again, &grouped, sizeof again) == 0, "regrouping twice changes nothing");
  return 0;
}
