// kalvet-sync cut short: killed at each system call of a sync, or by a power loss, then run again,
// it ends as one uninterrupted sync; a lost or damaged record of the last sync is a first sync;
// a file known by what the system tells of it is not read, and no edit is missed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <filesystem>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "call_trace.h"
#include "companion_support.h"
#include "power_loss.h"
#include "sync_support.h"

namespace kalvet_test {
namespace {

// A book and its folder "cal" in a directory of their own.
class SyncWorld {
 public:
  RunResult Sync(const Env& env = {}, const std::string& program = KALVET_SYNC_BINARY) const {
    RunOptions options;
    options.program = program;
    options.args = {"cal"};
    options.dir = dir_.path();
    options.env = env;
    options.terminal = false;
    return RunChecked(std::move(options));
  }
  void Kalvet(const std::string& command) const {
    if (command[0] == 'D') {
      RunChecked(dir_.path(), {command}, {WaitFor(kQuestion), WaitForKeyWait(), Send("y")});
    } else {
      EXPECT_EQ(RunChecked(dir_.path(), {command}).console, command == "NEW" ? kBanner : "");
    }
  }
  void Phone(const std::string& name, const std::string& summary, const std::string& rule) const {
    EXPECT_TRUE(WriteFileBytes(File("cal/" + name), PhoneEvent(name, "19900704", rule, summary)));
  }
  std::string Book() const { return ReadFileBytes(File("KALVET.DAT")).value_or(""); }
  std::string File(const std::string& name) const { return dir_.File(name); }
  std::string Dir() const { return dir_.path(); }
  // The book and the folder put back as they were, in place: the book stays the file that the
  // record of the last sync names.
  void Restore(const std::string& book, const std::map<std::string, std::string>& folder) const {
    std::filesystem::remove(File("KALVET.JNL"));
    EXPECT_TRUE(WriteFileBytes(File("KALVET.DAT"), book));
    for (const auto& entry : std::filesystem::directory_iterator(File("cal"))) {
      std::filesystem::remove(entry.path());
    }
    for (const auto& [name, bytes] : folder)
      EXPECT_TRUE(WriteFileBytes(File("cal/" + name), bytes));
  }

 private:
  TempDir dir_;
};

// What killing each world's sync at each of its calls in turn came to.
struct Cuts {
  int killed = 0;
  int after_a_change = 0;
};

// Kills the sync of the worlds at every system call in turn, each world starting from its own
// book and folder, which share out the calls to cut; each kill after a change is followed by a
// plain sync, which must end as the uninterrupted one (synced_book, synced_folder), and a sync
// once more, which must change nothing. Before that plain sync, each file of the folder that
// ends in .ics is whole: one the world started with, or one of the uninterrupted sync.
Cuts KillAtEveryCall(const std::vector<const SyncWorld*>& worlds,
                     const std::vector<std::string>& books,
                     const std::vector<std::map<std::string, std::string>>& folders,
                     const std::string& synced_book,
                     const std::map<std::string, std::string>& synced_folder) {
  const int count = static_cast<int>(worlds.size());
  std::atomic<int> killed = 0;
  std::atomic<int> cut_after_a_change = 0;
  auto cut_every = [&](int first) {
    const SyncWorld& world = *worlds[first - 1];
    const std::string& book = books[first - 1];
    const std::map<std::string, std::string>& folder = folders[first - 1];
    // The first world holds the synced sides; a world that a cut left as it was needs no putting
    // back.
    bool changed = first == 1;
    for (int call = first;; call += count) {
      SCOPED_TRACE("killed at call " + std::to_string(call));
      if (changed) world.Restore(book, folder);
      changed = true;
      const RunResult cut = world.Sync(
          {{"KALVET_FAULT", "any:" + std::to_string(call) + ":SIGKILL"}}, KALVET_SYNC_FAULT_BINARY);
      if (cut.status == 0) return;  // the sync made fewer calls
      ASSERT_EQ(cut.status, 128 + SIGKILL) << cut.err;
      ++killed;
      const auto left = FolderBytes(world.File("cal"));
      if (world.Book() == book && !std::filesystem::exists(world.File("KALVET.JNL")) &&
          left == folder) {
        changed = false;
        continue;
      }
      ++cut_after_a_change;
      const auto content = FolderContent(world.File("cal"));
      for (const auto& [name, bytes] : left) {
        if (name.size() < 4 || name.substr(name.size() - 4) != ".ics") continue;
        const auto before = folder.find(name);
        const auto after = synced_folder.find(name);
        EXPECT_TRUE((before != folder.end() && before->second == bytes) ||
                    (after != synced_folder.end() && after->second == content.at(name)))
            << name << " is not whole";
      }
      const RunResult again = world.Sync();
      ASSERT_EQ(again.status, 0) << again.err;
      EXPECT_EQ(again.err, "");
      EXPECT_EQ(MeaningfulDifferences(world.Book(), synced_book), "");
      EXPECT_EQ(FolderContent(world.File("cal")), synced_folder);
      // In step: a sync once more changes nothing.
      const auto facts = FolderFacts(world.File("cal"));
      const std::string in_step = world.Book();
      ASSERT_EQ(world.Sync().status, 0);
      EXPECT_EQ(FolderFacts(world.File("cal")), facts);
      EXPECT_EQ(world.Book(), in_step);
    }
  };
  std::vector<std::future<void>> runs;
  for (int first = 1; first <= count; ++first) {
    runs.push_back(std::async(std::launch::async, cut_every, first));
  }
  for (auto& run : runs) run.get();
  return {killed, cut_after_a_change};
}

TEST(SyncFault, KilledAtEverySystemCallThenRunAgainEndsAsOneSync) {
  // Synced once, then a change of every kind on both sides: in several worlds alike, which share
  // out the calls to cut.
  constexpr int kWorlds = 4;
  SyncWorld worlds[kWorlds];
  for (const SyncWorld& world : worlds) {
    std::filesystem::create_directory(world.File("cal"));
    for (const char* command :
         {"NEW", "A19680501:birthday", "B20010501:dinner", "C20100601:june"}) {
      world.Kalvet(command);
    }
    world.Phone("p1.ics", "to change", kYearly);
    world.Phone("p2.ics", "to delete", kYearly);
    world.Phone("w.ics", "weekly", "RRULE:FREQ=WEEKLY\r\n");
    ASSERT_EQ(world.Sync().status, 0);
    world.Kalvet("D0501,2");
    world.Kalvet("A20200101:new");
    world.Phone("p1.ics", "changed", kYearly);
    std::filesystem::remove(world.File("cal/p2.ics"));
    world.Phone("p3.ics", "added", "");
  }
  // Each world's own start: its record of the last sync names its own book.
  std::vector<const SyncWorld*> each;
  std::vector<std::string> books;
  std::vector<std::map<std::string, std::string>> folders;
  for (const SyncWorld& world : worlds) {
    each.push_back(&world);
    books.push_back(world.Book());
    folders.push_back(FolderBytes(world.File("cal")));
  }

  ASSERT_EQ(worlds[0].Sync().status, 0);
  const std::string synced_book = worlds[0].Book();
  const auto synced_folder = FolderContent(worlds[0].File("cal"));
  ASSERT_EQ(BookNotes(synced_book),
            (std::vector<std::string>{"0101 A 2020 new", "0501 A 1968 birthday", "0601 C 2010 june",
                                      "0704 A 1990 changed", "0704 A 1990 added"}));
  ASSERT_EQ(synced_folder.count("w.ics"), 1u);

  // Killed before its first change, a sync leaves the book and the folder as they were, and the
  // sync run again is the one above; every other kill is followed by a plain sync and checked.
  const Cuts cuts = KillAtEveryCall(each, books, folders, synced_book, synced_folder);
  // Each system call of the sync cut in turn: the book's opening and its one read, the folder's
  // listing and files, and every step of the change.
  EXPECT_GT(cuts.killed, 80);
  // The journal, the book, each new file, each removal and the record: each step cut short.
  EXPECT_GT(cuts.after_a_change, 20);
}

// A first sync into an empty folder writes every new file under a temporary name, flushes them
// all at once, then renames them and flushes the folder: killed at any of its calls, no event's
// name holds a part of a file, and the sync run again ends as an uninterrupted one.
TEST(SyncFault, AFirstSyncKilledAtEveryCallLeavesNoPartOfAFile) {
  constexpr int kWorlds = 3;
  SyncWorld worlds[kWorlds];
  std::vector<const SyncWorld*> each;
  std::vector<std::string> books;
  std::vector<std::map<std::string, std::string>> folders;
  for (const SyncWorld& world : worlds) {
    std::filesystem::create_directory(world.File("cal"));
    world.Kalvet("NEW");
    for (int day = 1; day <= 8; ++day) {
      world.Kalvet("A19900" + std::to_string(300 + day) + ":note " + std::to_string(day));
    }
    each.push_back(&world);
    books.push_back(world.Book());
    folders.push_back({});
  }
  std::vector<TracedCall> calls;
  RunOptions traced;
  traced.dir = worlds[0].Dir();
  traced.args = {"cal"};
  traced.terminal = false;
  ASSERT_EQ(RunTraced(traced, &calls, KALVET_SYNC_FAULT_BINARY).status, 0);
  const std::string synced_book = worlds[0].Book();
  const auto synced_folder = FolderContent(worlds[0].File("cal"));
  ASSERT_EQ(synced_folder.size(), 8u);
  // Durable in a few flushes: one of the file system, two of the folder, one of the record.
  int flushes = 0;
  for (const TracedCall& call : calls) {
    flushes += call.call == "fsync" || call.call == "fdatasync" || call.call == "syncfs" ? 1 : 0;
  }
  EXPECT_EQ(flushes, 4);

  const Cuts cuts = KillAtEveryCall(each, books, folders, synced_book, synced_folder);
  EXPECT_GT(cuts.killed, 60);
  // Each file's creation, its bytes, the flush, each rename and the record.
  EXPECT_GT(cuts.after_a_change, 30);
}

// A power loss at any point of a first sync that also brings a note into the book: in each state
// that the disk may be left in, no event's name holds a part of a file, and the sync run again
// ends as an uninterrupted one.
TEST(SyncFault, APowerLossAtAnyPointOfAFirstSyncLeavesNoPartOfAFile) {
  SyncWorld world;
  std::filesystem::create_directory(world.File("cal"));
  for (const char* command : {"NEW", "A19900301:one", "B19900302:two"}) world.Kalvet(command);
  world.Phone("p1.ics", "from the phone", kYearly);
  const DiskFiles before = {{"KALVET.DAT", world.Book()},
                            {"cal/p1.ics", ReadFileBytes(world.File("cal/p1.ics")).value_or("")}};
  std::vector<TracedCall> calls;
  RunOptions traced;
  traced.dir = world.Dir();
  traced.args = {"cal"};
  traced.terminal = false;
  ASSERT_EQ(RunTraced(traced, &calls, KALVET_SYNC_FAULT_BINARY).status, 0);
  const std::string synced_book = world.Book();
  const auto synced_folder = FolderContent(world.File("cal"));
  const auto synced_bytes = FolderBytes(world.File("cal"));
  ASSERT_EQ(BookNotes(synced_book), (std::vector<std::string>{"0301 A 1990 one", "0302 B 1990 two",
                                                              "0704 A 1990 from the phone"}));
  // Every name the run made or gave, and those it started with.
  std::vector<std::string> names = {"KALVET.DAT", "cal/p1.ics"};
  for (const TracedCall& call : calls) {
    if (call.call == "open" && call.flags.find('c') != std::string::npos)
      names.push_back(call.file);
    if (call.call == "rename") names.push_back(call.target);
  }
  std::set<PowerLoss> seen;
  ForEachPowerLossState(
      before, calls,
      {PowerLoss::kPrefix, PowerLoss::kTornSectors, PowerLoss::kSizeBeforeData,
       PowerLoss::kUnflushedDirectory},
      [&](const PowerLossState& state) {
        SCOPED_TRACE(std::string(PowerLossName(state.kind)) + " after " +
                     std::to_string(state.calls_made) + " calls");
        seen.insert(state.kind);
        for (const auto& [name, bytes] : state.files) {
          if (name.rfind("cal/", 0) != 0 || name.substr(name.size() - 4) != ".ics") continue;
          const auto synced = synced_bytes.find(name.substr(4));
          EXPECT_TRUE(bytes == before.at("cal/p1.ics") ||
                      (synced != synced_bytes.end() && synced->second == bytes))
              << name << " is not whole";
        }
        std::filesystem::remove_all(world.File("cal"));
        std::filesystem::create_directory(world.File("cal"));
        std::filesystem::remove(world.File("KALVET.JNL"));
        SetDiskFiles(world.Dir(), state.files, names);
        const RunResult again = world.Sync();
        ASSERT_EQ(again.status, 0) << again.err;
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(MeaningfulDifferences(world.Book(), synced_book), "");
        EXPECT_EQ(FolderContent(world.File("cal")), synced_folder);
      });
  EXPECT_EQ(seen.size(), 4u);
}

class SyncFaultTest : public CompanionTest {
 protected:
  RunResult Sync() { return Companion(KALVET_SYNC_BINARY, {"cal"}); }
  void Phone(const std::string& name, const std::string& summary, const std::string& rule) {
    ASSERT_TRUE(
        WriteFileBytes(dir_.File("cal/" + name), PhoneEvent(name, "19900704", rule, summary)));
  }
};

TEST_F(SyncFaultTest, ALostOrDamagedRecordIsAFirstSyncNothingDoubledNothingDeleted) {
  std::filesystem::create_directory(dir_.File("cal"));
  for (const bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged" : "removed");
    for (const auto& entry : std::filesystem::directory_iterator(dir_.File("cal"))) {
      std::filesystem::remove(entry.path());
    }
    MakeBook({"A19680501:birthday", "B20010501:dinner"});
    Phone("p1.ics", "from the phone", kYearly);
    ASSERT_EQ(Sync().status, 0);
    // Deleted on each side, then the record is lost: the deletions cannot be told from notes
    // that the other side never had, and both come back.
    RunChecked(dir_.path(), {"D0501,2"}, {WaitFor(kQuestion), WaitForKeyWait(), Send("y")});
    std::filesystem::remove(dir_.File("cal/p1.ics"));
    if (damaged) {
      std::string bytes = File("cal/.kalvet-sync");
      bytes[bytes.size() / 2] ^= 1;
      ASSERT_TRUE(WriteFileBytes(dir_.File("cal/.kalvet-sync"), bytes));
    } else {
      std::filesystem::remove(dir_.File("cal/.kalvet-sync"));
    }
    const RunResult result = Sync();
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.err, damaged ? "kalvet-sync: cal/.kalvet-sync: the record of the last sync "
                                    "is damaged; the book and the folder are merged as at a "
                                    "first sync, nothing deleted\n"
                                  : "");
    const std::vector<std::string> all = {"0501 A 1968 birthday", "0501 B 2001 dinner",
                                          "0704 A 1990 from the phone"};
    EXPECT_EQ(BookNotes(Book()), all);
    EXPECT_EQ(FolderEvents(dir_.File("cal")), AsEvents(all));
  }
}

// ---- Files known by what the system tells of them

// The folder's file whose event has this summary.
std::string FileOfSummary(const std::string& folder, const std::string& summary) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string ics = ReadFileBytes(entry.path()).value_or("");
    if (Property(ics, "SUMMARY") == summary) return entry.path();
  }
  ADD_FAILURE() << "no event " << summary;
  return "";
}

int64_t ChangedNs(const std::string& path) {
  struct stat status {};
  stat(path.c_str(), &status);
  return int64_t{status.st_ctim.tv_sec} * 1000000000 + status.st_ctim.tv_nsec;
}

// The bytes put in place of the file's, itself kept (its number stays), its time of change of
// its bytes put back where asked, as a tool that keeps times does.
void Rewrite(const std::string& path, const std::string& bytes, bool keep_time) {
  struct stat before {};
  stat(path.c_str(), &before);
  ASSERT_TRUE(WriteFileBytes(path, bytes));
  if (keep_time) {
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  }
}

std::string Replaced(std::string ics, const std::string& from, const std::string& to) {
  ics.replace(ics.find(from), from.size(), to);
  return ics;
}

// A sync reads no file that the system tells the same of as at the last sync, where the file's
// times are older than the record; every edit is seen all the same: the bytes changed within the
// same second and the size kept, the time of change put back, the file replaced by another of
// the same size and time, the size changed, a weekly event made a yearly one. A file only touched
// is read, and changes nothing.
TEST_F(SyncFaultTest, AFileKnownByWhatTheSystemTellsIsNotReadAndNoEditIsMissed) {
  std::filesystem::create_directory(dir_.File("cal"));
  MakeBook({"A19680501:note a", "A19680502:note b", "A19680503:note c", "A19680504:note d",
            "A19680505:note e"});
  const std::string weekly = dir_.File("cal/w.ics");
  ASSERT_TRUE(WriteFileBytes(weekly, PhoneEvent("w", "20260105", "RRULE:FREQ=WEEKLY\r\n", "w")));
  ASSERT_EQ(Sync().status, 0);
  // Until the file system's clock has passed the files' times: a record made after that holds
  // them as known.
  int64_t newest = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.File("cal"))) {
    newest = std::max(newest, ChangedNs(entry.path()));
  }
  while (true) {
    ASSERT_TRUE(WriteFileBytes(dir_.File("clock"), "tick"));
    if (ChangedNs(dir_.File("clock")) > newest) break;
  }
  Kalvet({"A19680601:the record made again"});
  ASSERT_EQ(Sync().status, 0);
  const std::string new_file = FileOfSummary(dir_.File("cal"), "the record made again");

  RunOptions traced;
  traced.dir = dir_.path();
  traced.args = {"cal"};
  traced.terminal = false;
  std::vector<TracedCall> calls;
  ASSERT_EQ(RunTraced(traced, &calls, KALVET_SYNC_FAULT_BINARY).status, 0);
  const auto path_of = [&](const char* summary) {
    return FileOfSummary(dir_.File("cal"), summary);
  };
  const std::string a = path_of("note a");
  const std::string b = path_of("note b");
  const std::string c = path_of("note c");
  const std::string d = path_of("note d");
  const std::string e = path_of("note e");
  // Each looked at once, none opened; the newest file, of the record's own tick, may be read.
  std::map<std::string, std::string> calls_on;
  for (const TracedCall& call : calls) calls_on[dir_.File(call.file)] += call.call + " ";
  for (const std::string& known : {a, b, c, d, e, weekly}) {
    EXPECT_EQ(calls_on[known], "lstat ") << known;
  }
  const auto bytes_of = [](const std::string& path) { return ReadFileBytes(path).value_or(""); };
  Rewrite(a, Replaced(bytes_of(a), "note a", "edit a"), false);
  Rewrite(b, Replaced(bytes_of(b), "note b", "edit b"), true);
  {
    struct stat before {};
    stat(c.c_str(), &before);
    ASSERT_TRUE(WriteFileBytes(dir_.File("other"), Replaced(bytes_of(c), "note c", "edit c")));
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(utimensat(AT_FDCWD, dir_.File("other").c_str(), times, 0), 0);
    std::filesystem::rename(dir_.File("other"), c);
  }
  Rewrite(d, Replaced(bytes_of(d), "note d", "a longer edit of d"), false);
  Rewrite(e, bytes_of(e), false);
  Rewrite(weekly, PhoneEvent("w", "19900704", kYearly, "w"), false);
  const RunResult synced = Sync();
  ASSERT_EQ(synced.status, 0);
  EXPECT_EQ(synced.err, "");
  EXPECT_EQ(BookNotes(Book()), (std::vector<std::string>{
                                   "0501 A 1968 edit a", "0502 A 1968 edit b", "0503 A 1968 edit c",
                                   "0504 A 1968 a longer edit of d", "0505 A 1968 note e",
                                   "0601 A 1968 the record made again", "0704 A 1990 w"}));
}

// On a file system that keeps its times in whole seconds, a file changed in the second of the
// sync keeps its times: it is read again, and an edit of the same size is seen.
TEST_F(SyncFaultTest, AnEditInTheSameSecondOnCoarseTimesIsSeen) {
  std::filesystem::create_directory(dir_.File("cal"));
  MakeBook({"A19680501:note a"});
  const Env coarse = {{"KALVET_COARSE_TIMES", "1"}};
  ASSERT_EQ(Companion(KALVET_SYNC_FAULT_BINARY, {"cal"}, "", coarse).status, 0);
  const std::string a = FileOfSummary(dir_.File("cal"), "note a");
  Rewrite(a, Replaced(ReadFileBytes(a).value_or(""), "note a", "edit a"), false);
  ASSERT_EQ(Companion(KALVET_SYNC_FAULT_BINARY, {"cal"}, "", coarse).status, 0);
  EXPECT_EQ(BookNotes(Book()), std::vector<std::string>{"0501 A 1968 edit a"});
}

}  // namespace
}  // namespace kalvet_test
