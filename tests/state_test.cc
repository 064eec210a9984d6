// Long random sequences of adds, deletes and listings on one data file through the real
// executable, checked after every step against a model of each day used: the whole file byte for
// byte (the day's record with the stale bytes of its empty slots, every other record untouched),
// the console and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace kalvet_test {
namespace {

constexpr int kSteps = 420;

const std::string kReplacement = "\xEF\xBF\xBD";

// The characters of the notes beside ASCII: typed in UTF-8, stored as two CP932 bytes, so that
// the 60-byte cut can leave a lone lead byte.
const struct { std::string utf8, cp932; } kWide[] = {{"文", "\x95\xB6"}, {"テ", "\x83\x65"}};

// The stored text as the console shows it in UTF-8; a lead byte without its pair is U+FFFD.
std::string Shown(const std::string& cp932) {
  std::string shown;
  for (size_t i = 0; i < cp932.size(); ++i) {
    if (static_cast<unsigned char>(cp932[i]) < 0x80) {
      shown += cp932[i];
      continue;
    }
    bool paired = false;
    for (const auto& wide : kWide) {
      if (cp932.compare(i, 2, wide.cp932) == 0) {
        shown += wide.utf8;
        paired = true;
        ++i;
        break;
      }
    }
    if (!paired) shown += kReplacement;
  }
  return shown;
}

// One day of the file as the program must keep it: the occupied slots in stored order (A, B, C,
// each in the order of adding) and the empty ones in slot order, all as their 64 bytes.
struct Day {
  const char* date;  // MMDD as typed
  int index;         // its record
  int month, day;
  std::vector<std::string> entries;
  std::deque<std::string> empties;

  std::string Record() const {
    std::string record;
    for (const std::string& slot : entries) record += slot;
    for (const std::string& slot : empties) record += slot;
    return record;
  }

  // An add fills the first empty slot: category, year and the text up to its length; the rest of
  // the slot keeps its bytes. Regrouping puts it after the entries of its category.
  void Add(int category, int year, const std::string& text) {
    std::string slot = empties.front();
    empties.pop_front();
    slot[0] = static_cast<char>(category);
    slot[1] = static_cast<char>(year & 0xFF);
    slot[2] = static_cast<char>((year >> 8) & 0xFF);
    slot[3] = static_cast<char>(text.size());
    slot.replace(4, text.size(), text);
    size_t at = 0;
    while (at < entries.size() && entries[at][0] <= category) ++at;
    entries.insert(entries.begin() + static_cast<long>(at), slot);
  }

  // A yes clears the category byte only; the slot becomes the first of the empty ones.
  void Delete(int ordinal) {
    std::string slot = entries[static_cast<size_t>(ordinal - 1)];
    entries.erase(entries.begin() + ordinal - 1);
    slot[0] = '\0';
    empties.push_front(slot);
  }

  std::string Line(int ordinal) const {
    const std::string& slot = entries[static_cast<size_t>(ordinal - 1)];
    const int year =
        static_cast<int16_t>(static_cast<uint8_t>(slot[1]) | static_cast<uint8_t>(slot[2]) << 8);
    char fields[64];
    std::snprintf(fields, sizeof fields, "%c [%2d] %4d.%2d.%2d:", 'A' + slot[0] - 1, ordinal, year,
                  month, day);
    return fields + Shown(slot.substr(4, static_cast<unsigned char>(slot[3]))) + "\r\n";
  }
};

class StateTest : public ::testing::Test {
 protected:
  StateTest() : random_(20260501) {}

  int Pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }
  char Printable() { return static_cast<char>(Pick(0x20, 0x7E)); }

  // Random text of about the given CP932 length: printable ASCII, spaces included (a word is
  // passed as one argument), with a double-byte character now and then.
  void Text(int length, std::string& utf8, std::string& cp932) {
    while (static_cast<int>(cp932.size()) < length) {
      if (Chance(0.15)) {
        const auto& wide = kWide[Pick(0, 1)];
        utf8 += wide.utf8;
        cp932 += wide.cp932;
      } else {
        const char c = Printable();
        utf8 += c;
        cp932 += c;
      }
    }
  }

  // The four year bytes of an add command and the year they give.
  std::string YearField(int& year) {
    const int value = Pick(0, 999);
    char field[8];
    switch (Pick(0, 9)) {
      case 0:
        std::snprintf(field, sizeof field, "-%03d", value);
        year = -value;
        return field;
      case 1:
        std::snprintf(field, sizeof field, "$%03X", value * 4);
        year = value * 4;
        return field;
      case 2:
        std::snprintf(field, sizeof field, "%4d", value);  // leading spaces
        year = value;
        return field;
      case 3:
        year = 0;
        return "19x8";
      default:
        year = Pick(0, 9999);
        std::snprintf(field, sizeof field, "%04d", year);
        return field;
    }
  }

  // The bytes from position 6 of a delete word, and the ordinal they give.
  std::string OrdinalPart(int count, int& ordinal) {
    const int value = Chance(0.8) ? Pick(-1, count + 1) : Pick(-1, 22);
    ordinal = value;
    const std::string separator(1, Printable());
    switch (Pick(0, 11)) {
      case 0:
        ordinal = 0;
        return "";
      case 1:
        ordinal = 0;
        return separator;
      case 2:
        ordinal = 0;
        return separator + "x";
      case 3:
        if (value < 0) return separator + "-0" + std::to_string(-value);
        return separator + "0" + std::to_string(value);
      case 4:
        if (value < 0) return separator + std::to_string(value);
        return separator + "+" + std::to_string(value);
      case 5:
        // Only the low 16 bits count.
        if (value < 0) return separator + std::to_string(value);
        return separator + std::to_string(65536 + value);
      default:
        return separator + std::to_string(value);
    }
  }

  RunResult Kalvet(std::vector<std::string> args, bool terminal, std::vector<Step> steps = {}) {
    RunOptions options;
    options.args = std::move(args);
    options.dir = dir_.path();
    options.env = {{"LC_ALL", "C.UTF-8"}};
    options.terminal = terminal;
    options.steps = std::move(steps);
    return kalvet_test::Run(options);
  }

  // The file must be the initial one with each day's record replaced by its model's. The buffers
  // are reused from step to step: a test process that grows makes every fork of the harness
  // slower.
  testing::AssertionResult FileMatches() {
    for (const Day& day : days_) {
      expected_.replace(kRecordSize * static_cast<size_t>(day.index), kRecordSize, day.Record());
    }
    data_.resize(kFileSize + 1);
    const int fd = open(dir_.File("KALVET.DAT").c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t length = fd < 0 ? -1 : pread(fd, data_.data(), data_.size(), 0);
    if (fd >= 0) close(fd);
    if (length != static_cast<ssize_t>(kFileSize)) {
      return testing::AssertionFailure() << "file length " << length;
    }
    data_.resize(kFileSize);
    if (data_ == expected_) return testing::AssertionSuccess();
    const auto i = static_cast<size_t>(
        std::mismatch(data_.begin(), data_.end(), expected_.begin()).first - data_.begin());
    return testing::AssertionFailure()
           << "first difference in record " << i / kRecordSize << ", slot "
           << i % kRecordSize / kSlotSize + 1 << ", byte " << i % kSlotSize << ": "
           << int{static_cast<unsigned char>(data_[i])} << " instead of "
           << int{static_cast<unsigned char>(expected_[i])};
  }

  // A file whose every record holds random bytes; the days used start with 20 empty slots that
  // hold stale years, length bytes and texts.
  void CreateFile() {
    expected_.resize(kFileSize);
    for (char& byte : expected_) byte = static_cast<char>(Pick(0, 255));
    for (Day& day : days_) {
      for (int i = 0; i < 20; ++i) {
        std::string slot = expected_.substr(
            kRecordSize * static_cast<size_t>(day.index) + kSlotSize * static_cast<size_t>(i),
            kSlotSize);
        slot[0] = '\0';
        day.empties.push_back(slot);
      }
      expected_.replace(kRecordSize * static_cast<size_t>(day.index), kRecordSize, day.Record());
    }
    ASSERT_TRUE(WriteFileBytes(dir_.File("KALVET.DAT"), expected_));
  }

  void Add(Day& day) {
    const std::string letter(1, "ABCabc"[Pick(0, 5)]);
    const int category = (letter[0] | 0x20) - 'a' + 1;
    int year = 0;
    const std::string year_field = YearField(year);
    std::string utf8, cp932;
    Text(Pick(0, 70), utf8, cp932);
    std::vector<std::string> args = {letter + year_field + day.date + Printable() + utf8};
    std::string joined = cp932.substr(0, 60);
    for (int words = Chance(0.7) ? 0 : Pick(1, 3); words > 0; --words) {
      std::string word_utf8, word_cp932;
      Text(Pick(0, 12), word_utf8, word_cp932);
      args.push_back(word_utf8);
      joined += " " + word_cp932;
    }
    const bool full = day.entries.size() == 20;
    if (!full) day.Add(category, year, joined.substr(0, 60));

    const bool terminal = Chance(0.5);
    const RunResult result = Kalvet(args, terminal);
    step_ =
        "add " + args[0] + (args.size() > 1 ? " (+" + std::to_string(args.size() - 1) + ")" : "");
    ExpectRun(result, terminal, full ? 1 : 0, full ? kDayFull : "");
  }

  void Delete(Day& day) {
    int ordinal = 0;
    const std::string word = (Chance(0.5) ? "D" : "d") + std::string(day.date) +
                             OrdinalPart(static_cast<int>(day.entries.size()), ordinal);
    step_ = "delete " + word;
    if (ordinal < 1 || ordinal > static_cast<int>(day.entries.size())) {
      const bool terminal = Chance(0.5);
      ExpectRun(Kalvet({word}, terminal), terminal, 1, kBanner + kNoEntry);
      return;
    }
    const std::string answer = std::string(Chance(0.2) ? "xq1 " : "") + "yY\rnN\x1b"[Pick(0, 5)];
    step_ += " answered " + std::to_string(answer.back());
    const std::string shown = kBanner + day.Line(ordinal) + kQuestion;
    if (answer.back() == 'y' || answer.back() == 'Y' || answer.back() == '\r') day.Delete(ordinal);

    // Keys typed before the question is up are discarded: the answer waits for the key wait.
    const RunResult result =
        Kalvet({word}, true, {WaitFor(kQuestion), WaitForKeyWait(), Send(answer)});
    ExpectRun(result, true, 0, shown);
  }

  void List(Day& day) {
    const std::string word =
        (Chance(0.5) ? "R" : "r") + std::string(day.date) + (Chance(0.2) ? "xyz" : "");
    std::string shown = kBanner;
    for (int n = 1; n <= static_cast<int>(day.entries.size()); ++n) shown += day.Line(n);
    step_ = "list " + word;
    const bool terminal = Chance(0.5);
    ExpectRun(Kalvet({word}, terminal), terminal, 0, shown);
  }

  // Without a terminal the console is standard error.
  void ExpectRun(const RunResult& result, bool terminal, int status, const std::string& console) {
    EXPECT_EQ(result.harness_error, "") << step_;
    EXPECT_FALSE(result.timed_out) << step_;
    EXPECT_EQ(result.status, status) << step_;
    EXPECT_EQ(terminal ? result.console : result.err, console) << step_;
    EXPECT_EQ(terminal ? result.err : result.console, "") << step_;
    EXPECT_EQ(result.out, "") << step_;
  }

  TempDir dir_;
  std::mt19937 random_;
  std::string expected_;  // the whole file as it must be
  std::string data_;      // the whole file as it is
  std::string step_;
  std::vector<Day> days_ = {
      {"0501", 121, 5, 1, {}, {}}, {"0229", 59, 2, 29, {}, {}}, {"1231", 365, 12, 31, {}, {}}};
};

TEST_F(StateTest, RandomAddsDeletesAndListingsKeepTheFileAsModelled) {
  ASSERT_NO_FATAL_FAILURE(CreateFile());
  int full_adds = 0, deletes = 0;
  for (int step = 0; step < kSteps; ++step) {
    Day& day = days_[static_cast<size_t>(Pick(0, 2))];
    // Phases that fill the days up to full and phases that empty them again.
    const double add = step % 140 < 80 ? 0.55 : 0.2;
    const double choice = std::uniform_real_distribution<double>(0, 1)(random_);
    const size_t entries_before = day.entries.size();
    if (choice < add) {
      full_adds += entries_before == 20;
      Add(day);
    } else if (choice < 0.9) {
      Delete(day);
      deletes += day.entries.size() < entries_before;
    } else {
      List(day);
    }
    ASSERT_TRUE(FileMatches()) << "after step " << step + 1 << ": " << step_;
    if (HasFailure()) break;
  }
  // The sequence must have reached the states it is meant to test.
  EXPECT_GT(full_adds, 0);
  EXPECT_GT(deletes, 20);
}

}  // namespace
}  // namespace kalvet_test
