// A change stopped dead, or cut off by a power loss, at any step of an add or a delete: the next
// run of any command finds the day as it was or as the change meant it, whole, and no journal left;
// and the flushes that make it so, no more.
#include "journal_fixture.h"

namespace kalvet_test {
namespace {

// Killed before each system call of the change in turn, then listed: the day is either as it was
// or as the change meant it, whole, and no journal is left.
TEST_F(Journal, StoppedDeadAtEveryStep) {
  for (const Change& change : kChanges) {
    int old_seen = 0, new_seen = 0;
    bool complete = false;
    for (int call = 1;; ++call) {
      SCOPED_TRACE(std::string(change.name) + " killed before call " + std::to_string(call));
      SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
      const RunResult stopped = Kalvet(dir_.path(), change.word, change.answer,
                                       "any:" + std::to_string(call) + ":SIGKILL");
      const RunResult listed = Kalvet(dir_.path(), "R0501");
      EXPECT_EQ(listed.status, 0);
      const bool old_day = Book() == FileWithDay(kMay1, kOldDay);
      const bool new_day = Book() == FileWithDay(kMay1, change.new_day);
      EXPECT_TRUE(old_day || new_day);
      // Once a kill leaves the change complete, every later one does.
      EXPECT_FALSE(complete && old_day);
      complete = new_day;
      EXPECT_EQ(listed.err, old_day ? kOldListing : change.new_listing);
      EXPECT_FALSE(JournalThere(dir_.path()));
      old_seen += old_day;
      new_seen += new_day;
      if (stopped.status != 128 + SIGKILL) {
        EXPECT_EQ(stopped.status, 0);
        EXPECT_TRUE(new_day);
        break;
      }
      ASSERT_LT(call, 100);
    }
    // Kills up to the flush of the journal's removal leave the old day; later ones the new.
    EXPECT_GT(old_seen, 10) << change.name;
    EXPECT_GT(new_seen, 1) << change.name;
  }
}

// A power loss at any point of an add or a delete, in each state of the kinds below that the disk
// may be left in: the next list finds the day old or new, whole, and leaves no journal. The next
// change then has its journal again, and a power loss during it leaves its day old or new too.
TEST_F(Journal, EveryPowerLossStateIsOldOrNew) {
  const std::vector<PowerLoss> kinds = {PowerLoss::kPrefix, PowerLoss::kTornSectors,
                                        PowerLoss::kSizeBeforeData, PowerLoss::kUnflushedDirectory};
  const std::vector<std::string> names = {"KALVET.DAT", "KALVET.JNL"};
  const TempDir scratch;

  // A change traced from the book given: its calls, and the book it leaves.
  struct Traced {
    std::vector<TracedCall> calls;
    std::string before;
    std::string after;
  };
  const auto trace = [&](const Change& change, const std::string& before) {
    Traced traced{{}, before, ""};
    SetDiskFiles(scratch.path(), {{"KALVET.DAT", before}}, names);
    const RunResult result =
        RunTraced(Offline(scratch.path(), {change.word}, change.answer), &traced.calls);
    EXPECT_EQ(result.status, 0);
    EXPECT_TRUE(FindStep(traced.calls, steps::kJournalFlush).has_value()) << "no journal";
    traced.after = Book(scratch.path());
    EXPECT_NE(traced.after, before);
    return traced;
  };
  // Each state of a traced change, listed in dir: old or new, and no journal; every kind seen.
  const auto each_state = [&](const std::string& dir, const Traced& traced, auto then) {
    std::set<PowerLoss> seen;
    ForEachPowerLossState({{"KALVET.DAT", traced.before}}, traced.calls, kinds,
                          [&](const PowerLossState& state) {
                            SCOPED_TRACE(std::string(PowerLossName(state.kind)) + " after " +
                                         std::to_string(state.calls_made) + " calls");
                            seen.insert(state.kind);
                            SetDiskFiles(dir, state.files, names);
                            const RunResult listed = Kalvet(dir, "R0501");
                            EXPECT_EQ(listed.status, 0);
                            const std::string book = Book(dir);
                            EXPECT_TRUE(book == traced.before || book == traced.after);
                            EXPECT_FALSE(JournalThere(dir));
                            then(book);
                          });
    for (const PowerLoss kind : kinds) {
      EXPECT_EQ(seen.count(kind), 1u) << "no state " << PowerLossName(kind);
    }
  };

  // The second change, by the book it starts from.
  std::map<std::pair<std::string, std::string>, Traced> seconds;
  for (size_t c = 0; c < 2; ++c) {
    const Change& change = kChanges[c];
    const Change& second = kChanges[1 - c];
    SCOPED_TRACE(change.name);
    const Traced first = trace(change, FileWithDay(kMay1, kOldDay));
    EXPECT_EQ(first.after, FileWithDay(kMay1, change.new_day));
    each_state(dir_.path(), first, [&](const std::string& book) {
      const auto key = std::make_pair(std::string(second.name), book);
      if (seconds.count(key) == 0) seconds[key] = trace(second, book);
      // Protection is on again: the second change has its own journal, and says nothing of it.
      std::vector<TracedCall> calls;
      const RunResult again = RunTraced(Offline(dir_.path(), {second.word}, second.answer), &calls);
      EXPECT_EQ(again.status, 0);
      EXPECT_EQ(again.err.find(kNoJournal), std::string::npos);
      EXPECT_TRUE(FindStep(calls, steps::kJournalFlush).has_value()) << "no journal";
      EXPECT_EQ(Book(), seconds[key].after);
    });
  }
  for (const auto& [key, second] : seconds) {
    SCOPED_TRACE("the second change");
    each_state(scratch.path(), second, [](const std::string&) {});
  }
}

// The end of an add or an accepted delete needs no flush of the directory after the journal's
// removal: three flushes in all, the journal's, its name's and the book's. A declined delete
// writes nothing, and flushes nothing.
TEST_F(Journal, FlushesOfAChange) {
  const struct {
    const char* word;
    const char* keys;
    int flushes;
  } cases[] = {{"A19680501:new", "", 3}, {"D0501,1", "y", 3}, {"D0501,1", "n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.word) + " " + c.keys);
    SetBook(dir_.path(), FileWithDay(kMay1, kOldDay));
    std::vector<TracedCall> calls;
    EXPECT_EQ(RunTraced(Offline(dir_.path(), {c.word}, c.keys), &calls).status, 0);
    const auto flushes = std::count_if(calls.begin(), calls.end(), [](const TracedCall& call) {
      return call.call == "fdatasync" || call.call == "fsync";
    });
    EXPECT_EQ(flushes, c.flushes);
    const auto writes = std::count_if(calls.begin(), calls.end(),
                                      [](const TracedCall& call) { return call.call == "write"; });
    EXPECT_EQ(writes, c.flushes == 0 ? 0 : 2);
  }
}

}  // namespace
}  // namespace kalvet_test
