#include "store/add.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "front/globals.h"
#include "platform/platform.h"

namespace {

// The note text for a command line, as the add command joins it; the test locale counts as UTF-8.
std::string Joined(std::vector<std::string> words) {
  std::vector<char*> argv = {const_cast<char*>("kalvet")};
  for (std::string& word : words) argv.push_back(word.data());
  EXPECT_TRUE(IntakeWords(static_cast<int>(argv.size()), argv.data()));
  const WordBytes first = Word(1);
  CommandText.length = 0;
  AppendToText(CommandText, first.bytes, first.length);
  JoinEntryText();
  return std::string(CommandText.bytes, CommandText.length);
}

std::string Stored(const std::string& joined) {
  EntrySlot slot{};
  Text text{};
  AppendToText(text, joined.data(), static_cast<int>(joined.size()));
  StoreSlotText(slot, text);
  return std::string(slot.text, slot.text_length);
}

TEST(AddText, JoinsWordsWithOneSpace) {
  const std::string seventy(70, 'x');
  const std::string fifty_nine(59, 'a');
  const struct {
    std::vector<std::string> words;
    std::string stored;
  } cases[] = {
      {{"A19680501:Birthday"}, "Birthday"},
      {{"A19680501:abc", "def", "ghi"}, "abc def ghi"},
      {{"A19680501:", "hello"}, " hello"},
      {{"A19680501"}, ""},
      {{"A19680501X"}, ""},
      {{"A19680501#note"}, "note"},
      {{"A19680501:" + seventy, "more"}, std::string(60, 'x')},
      // The 60-byte cut counts bytes: a lone lead byte of a double-byte character stays.
      {{"A19680501:" + fifty_nine + "\u6587"}, fifty_nine + "\x95"},
      {{"A19680501:a", "", "b"}, "a  b"},
      // Words typed in UTF-8 arrive as CP932.
      {{"A19680501:\u6587\u5B57", "\u5217"}, "\x95\xB6\x8E\x9A \x97\xF1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Stored(Joined(c.words)), c.stored) << c.words[0];
}

TEST(AddText, JoinedTextStopsAt255Bytes) {
  std::vector<std::string> words = {"A19680501:" + std::string(60, 'a')};
  for (int i = 0; i < 400; ++i) words.push_back(std::to_string(i));
  const std::string joined = Joined(words);
  EXPECT_EQ(joined.size(), 255u);
  EXPECT_EQ(joined.substr(0, 66), std::string(60, 'a') + " 0 1 2");
}

TEST(AddText, ShorterTextKeepsTheStaleBytesAfterIt) {
  EntrySlot slot{};
  slot.text_length = 60;
  std::string old(60, 'o');
  old.copy(slot.text, 60);
  Text text{};
  AppendToText(text, "new", 3);
  StoreSlotText(slot, text);
  EXPECT_EQ(slot.text_length, 3);
  EXPECT_EQ(std::string(slot.text, 60), "new" + std::string(57, 'o'));
}

TEST(AddEntry, FillsTheFirstEmptySlotOnly) {
  DayRecord record{};
  EXPECT_EQ(FirstFreeSlot(record), 0);
  for (EntrySlot& slot : record.slots) slot.category = 1;
  EXPECT_EQ(FirstFreeSlot(record), -1);
  record.slots[19].category = 0;
  EXPECT_EQ(FirstFreeSlot(record), 19);
  record.slots[19].category = 200;  // any non-zero value is occupied
  EXPECT_EQ(FirstFreeSlot(record), -1);
}

}  // namespace
