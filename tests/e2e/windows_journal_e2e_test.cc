// The journal on Windows as on POSIX: what a power loss leaves of a change, and journals that are
// not whole, not the book's own or left by a book replaced since, are found by kalvet.exe's next
// run as by the POSIX build's: the same day shown, the same book, nothing left beside it; where
// something else holds the journal's name, a change is written in place with the same notice.
// (The rows of other users, links and permissions have no counterpart on Windows.)
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "journal_fixture.h"
#include "windows_fixture.h"

namespace kalvet_test {
namespace {

const std::vector<std::string> kBookAndJournal = {"KALVET.DAT", "KALVET.JNL"};

// The book and its journal put in two directories, and the command run in each by one build.
struct Pair {
  TempDir posix;
  TempDir windows;
  void Put(const DiskFiles& files) const {
    SetDiskFiles(posix.path(), files, kBookAndJournal);
    SetDiskFiles(windows.path(), files, kBookAndJournal);
  }
};

// The day as the change left it, torn at the 512-byte sector that crosses the record of May 1:
// its first 256 bytes new, the rest old.
std::string TornDay(const std::string& old_day, const std::string& new_day) {
  constexpr size_t kInRecord = 512 - (kMay1 * kRecordSize) % 512;
  return new_day.substr(0, kInRecord) + old_day.substr(kInRecord);
}

class WindowsJournal : public SameAsPosix {
 protected:
  // The command by both builds on the files put; the outcome the same, and the POSIX build's.
  Outcome BothAfter(const Pair& pair, const Command& command) {
    const Outcome posix = RunIn(pair.posix.path(), command, false);
    const Outcome windows = RunIn(pair.windows.path(), command, true);
    EXPECT_EQ(windows.status, posix.status);
    EXPECT_EQ(windows.out, posix.out);
    EXPECT_EQ(windows.console, posix.console);
    EXPECT_TRUE(windows.file == posix.file) << "the books differ";
    EXPECT_EQ(NamesOf(windows.files), NamesOf(posix.files));
    return posix;
  }
};

// A journal that is not whole, not this book's or left by a book replaced since is removed and
// never applied; the book's own, beside a torn day, is applied. Then the next change has its
// journal again, and leaves none.
TEST_F(WindowsJournal, DamagedForeignAndIncompleteJournals) {
  const std::string old_day = kOldDay;
  const std::string new_day = kChanges[0].new_day;
  const std::string torn = FileWithDay(kMay1, TornDay(old_day, new_day));
  const std::string hot = CraftJournal(static_cast<int>(kMay1), old_day, new_day);
  std::string damaged = hot;
  damaged[100] = static_cast<char>(damaged[100] ^ 1);
  std::string old_format = hot;
  old_format[7] = '1';
  const std::string backup = FileWithDay(kMay1, RecordOf({Slot(3, 2001, "backup")}));
  const struct {
    const char* name;
    std::string journal;
    std::string book;
    bool repaired;
  } cases[] = {
      {"the book's own", hot, torn, true},
      {"damaged", damaged, torn, false},
      {"cut short in its records", hot.substr(0, 1000), torn, false},
      {"cut short in its header", hot.substr(0, 20), torn, false},
      {"empty", "", torn, false},
      {"zero-filled at its full length", std::string(hot.size(), '\0'), torn, false},
      {"of another format", old_format, torn, false},
      {"longer than any journal", hot + std::string(1 << 20, 'x'), torn, false},
      {"with a day out of range", CraftJournal(400, old_day, new_day), torn, false},
      {"of a book replaced since", hot, backup, false},
      {"of a change that finished", hot, FileWithDay(kMay1, new_day), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Pair pair;
    pair.Put({{"KALVET.DAT", c.book}, {"KALVET.JNL", c.journal}});
    const Outcome listed = BothAfter(pair, {{"R0501"}});
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(listed.file == (c.repaired ? FileWithDay(kMay1, old_day) : c.book));
    EXPECT_EQ(listed.files.count("KALVET.JNL"), 0u);
    const Outcome changed = BothAfter(pair, {{"C20200501:later"}});
    EXPECT_EQ(changed.status, 0);
    EXPECT_EQ(changed.console.find("KALVET.JNL"), std::string::npos) << "no journal";
  }
}

// A directory under the journal's name is no journal: never removed, and a change is written in
// place after the notice.
TEST_F(WindowsJournal, DirectoryInTheJournalsPlace) {
  const Pair pair;
  pair.Put({{"KALVET.DAT", FileWithDay(kMay1, kOldDay)}});
  std::filesystem::create_directory(pair.posix.File("KALVET.JNL"));
  std::filesystem::create_directory(pair.windows.File("KALVET.JNL"));
  const Outcome changed = BothAfter(pair, {{"A19680501:new"}});
  EXPECT_EQ(changed.status, 0);
  EXPECT_NE(changed.console.find("KALVET.JNL"), std::string::npos) << "no notice";
  EXPECT_TRUE(changed.file == FileWithDay(kMay1, kChanges[0].new_day));
  EXPECT_EQ(changed.files.count("KALVET.JNL"), 1u);
}

// Every state that a power loss can leave of an add or a delete (the POSIX build's, traced; the
// Windows build makes the same journal, flushes and removal) is found by kalvet.exe's next list as
// by the POSIX build's: the day old or new, whole, and no journal left.
TEST_F(WindowsJournal, EveryPowerLossState) {
  const std::vector<PowerLoss> kinds = {PowerLoss::kPrefix, PowerLoss::kTornSectors,
                                        PowerLoss::kSizeBeforeData, PowerLoss::kUnflushedDirectory};
  const std::string before = FileWithDay(kMay1, kOldDay);
  for (const Change& change : kChanges) {
    SCOPED_TRACE(change.name);
    const TempDir scratch;
    ASSERT_TRUE(WriteFileBytes(scratch.File("KALVET.DAT"), before));
    RunOptions traced;
    traced.args = {change.word};
    traced.dir = scratch.path();
    traced.terminal = false;
    traced.stdin_data = change.answer;
    std::vector<TracedCall> calls;
    ASSERT_EQ(RunTraced(traced, &calls).status, 0);
    const std::string after = FileWithDay(kMay1, change.new_day);
    std::set<PowerLoss> seen;
    int states = 0;
    ForEachPowerLossState({{"KALVET.DAT", before}}, calls, kinds, [&](const PowerLossState& state) {
      SCOPED_TRACE(std::string(PowerLossName(state.kind)) + " after " +
                   std::to_string(state.calls_made) + " calls");
      seen.insert(state.kind);
      ++states;
      const Pair pair;
      pair.Put(state.files);
      const Outcome listed = BothAfter(pair, {{"R0501"}});
      EXPECT_EQ(listed.status, 0);
      EXPECT_TRUE(listed.file == before || listed.file == after);
      EXPECT_EQ(listed.files.count("KALVET.JNL"), 0u);
    });
    EXPECT_EQ(seen.size(), kinds.size());
    EXPECT_GT(states, 10);
  }
}

}  // namespace
}  // namespace kalvet_test
