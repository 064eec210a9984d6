// The note text of the add command: the joiner, the 60-byte store into a slot, and AddNote on a
// record with a free slot. Input: a mode byte (bit 0: bytes from 80h up become UTF-8 characters;
// bit 1: they lose their top bit), a byte that seeds the slots' old contents, a byte that chooses
// the letter and the free slot, then the words separated by 0 bytes.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "front/command.h"
#include "fuzz_support.h"
#include "platform/word_store.h"
#include "platform/words.h"
#include "store/add.h"

namespace {

using kalvet_fuzz::Require;

// The words of each input, and the one add word parsed; large, so in static storage.
CommandWords taken;
CommandWords add_words;

std::string WordText(int k) {
  const WordBytes word = Word(taken, k);
  return std::string(word.bytes, static_cast<size_t>(word.length));
}

// The command of one word of CP932 bytes as they are.
ParsedCommand ParseWord(const std::string& bytes) {
  ForgetWords(&add_words);
  KeepWord(&add_words, bytes.data(), bytes.size());
  return ParseCommand(add_words);
}

// Old contents for every slot, so that bytes which must stay can be told from written ones.
void FillWithPattern(DayRecord& record, uint8_t seed) {
  auto* bytes = reinterpret_cast<uint8_t*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 131);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("LC_ALL", "C", 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t mode = data[0];
  const uint8_t seed = data[1];
  const uint8_t choice = data[2];
  std::vector<std::string> words = kalvet_fuzz::SplitWords(data + 3, size - 3, (mode & 1) != 0);
  if (words.empty()) return 0;
  if ((mode & 3) == 2) {
    for (std::string& word : words) {
      for (char& c : word) c = (c & 0x7F) != 0 ? static_cast<char>(c & 0x7F) : ' ';
    }
  }
  std::vector<char*> argv = kalvet_fuzz::ArgumentVector(words);
  if (!IntakeWords(static_cast<int>(argv.size()) - 1, argv.data(), &taken)) return 0;

  // The text as the words give it: word 1 from byte 11, or from byte 12 when bytes 10 and 11 are
  // a CP932 lead byte and a trail byte (60 bytes at most), each further word after one space, all
  // of it cut at 255 bytes. The byte ranges are written out here on purpose instead of taken from
  // platform/cp932.h: this is an oracle of its own, so that a wrong range there is caught.
  const std::string word1 = WordText(1);
  const auto byte = [&](size_t i) { return static_cast<uint8_t>(word1[i]); };
  const bool two_byte_separator =
      word1.size() > 10 && ((byte(9) >= 0x81 && byte(9) <= 0x9F) || byte(9) >= 0xE0) &&
      byte(9) <= 0xFC && byte(10) >= 0x40 && byte(10) != 0x7F && byte(10) <= 0xFC;
  const size_t text_at = two_byte_separator ? 11 : 10;
  std::string joined = word1.size() > text_at ? word1.substr(text_at, 60) : "";
  for (int k = 2; k <= WordCount(taken); ++k) joined += " " + WordText(k);
  joined.resize(std::min<size_t>(joined.size(), 255));
  const size_t stored = std::min<size_t>(joined.size(), 60);

  ParsedCommand parsed{};
  AppendToText(parsed.command_text, word1.data(), static_cast<int>(word1.size()));
  const Text joined_text = JoinEntryText(parsed, taken);
  Require(std::string(joined_text.bytes, joined_text.length) == joined,
          "the joined text is word 1's text part and the further words, one space each");

  DayRecord record;
  FillWithPattern(record, seed);
  const DayRecord before = record;
  EntrySlot& slot = record.slots[choice % SlotsPerDay];
  StoreSlotText(slot, joined_text);
  Require(slot.text_length == stored, "the length byte is min(60, joined length)");
  Require(std::memcmp(slot.text, joined.data(), stored) == 0, "the slot holds the first 60 bytes");
  const EntrySlot& old = before.slots[choice % SlotsPerDay];
  Require(std::memcmp(slot.text + stored, old.text + stored, 60 - stored) == 0,
          "the text bytes after the length keep what they held");
  Require(slot.category == old.category && std::memcmp(slot.year, old.year, 2) == 0,
          "storing the text leaves category and year");

  // AddNote on a record whose first free slot is the chosen one; word 1 begins with the letter,
  // as it always does when the add command runs.
  FillWithPattern(record, seed);
  const int free_slot = choice % SlotsPerDay;
  for (int i = 0; i < free_slot; ++i) {
    if (record.slots[i].category == kEmptySlot) record.slots[i].category = 1;
  }
  record.slots[free_slot].category = kEmptySlot;
  const DayRecord record_before = record;
  const char letter = "ABCabc"[choice / SlotsPerDay % 6];
  std::string add_word = word1.empty() ? std::string(1, letter) : word1;
  add_word[0] = letter;
  const ParsedCommand add = ParseWord(add_word);
  Require(add.option_letter == letter, "the add word's letter");
  Require(AddNote(record, add.add_category, add.add_year, joined_text),
          "a free slot takes the note");
  for (int i = 0; i < SlotsPerDay; ++i) {
    if (i == free_slot) continue;
    Require(std::memcmp(&record.slots[i], &record_before.slots[i], EntrySlotSize) == 0,
            "AddNote changes the first free slot only");
  }
  const EntrySlot& added = record.slots[free_slot];
  const EntrySlot& was = record_before.slots[free_slot];
  Require(added.category == (letter | 0x20) - 'a' + 1, "A, B, C give categories 1, 2, 3");
  Require(added.text_length == stored && std::memcmp(added.text, joined.data(), stored) == 0,
          "AddNote stores the joined text");
  Require(std::memcmp(added.text + stored, was.text + stored, 60 - stored) == 0,
          "AddNote leaves the text bytes after the length");
  const std::string year_field = add_word.substr(1, 4);
  bool digits = !year_field.empty();
  int year = 0;
  for (char c : year_field) {
    digits = digits && c >= '0' && c <= '9';
    year = year * 10 + (c - '0');
  }
  if (digits) Require(SlotYear(added) == year, "a year of digits is stored as its value");
  if (add_word.size() == 1) Require(SlotYear(added) == 0, "no year field gives year 0");
  return 0;
}
