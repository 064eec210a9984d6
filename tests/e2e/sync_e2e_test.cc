// kalvet-sync through the real thing: a Radicale server on a free localhost port, vdirsyncer
// syncing its calendar with two folders, the book's and one that stands for a phone, and kalvet
// and kalvet-sync on the book, as a user's cron job runs them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "caldav_support.h"
#include "companion_support.h"
#include "support/skip.h"

namespace kalvet_test {
namespace {

// The notes of a book, "MMDD C YEAR text", in the order of the days and of their slots.
std::vector<std::string> BookNotes(const std::string& book) {
  std::vector<std::string> notes;
  for (size_t at = 0; at + kSlotSize <= book.size() && at < kFileSize; at += kSlotSize) {
    const auto* slot = reinterpret_cast<const unsigned char*>(book.data() + at);
    if (slot[0] == 0) continue;
    static const int kMonthStarts[] = {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366};
    const int day = static_cast<int>(at / kRecordSize);
    int month = 0;
    while (kMonthStarts[month + 1] <= day) ++month;
    char head[32];
    snprintf(head, sizeof head, "%02d%02d %c %d ", month + 1, day - kMonthStarts[month] + 1,
             'A' + slot[0] - 1, static_cast<int16_t>(slot[1] | slot[2] << 8));
    notes.push_back(head + std::string(book.data() + at + 4, std::min<size_t>(slot[3], 60)));
  }
  return notes;
}

// The value of a property in an event file whose lines are not folded.
std::string Property(const std::string& ics, const std::string& name) {
  const size_t at = ics.find("\n" + name);
  if (at == std::string::npos) return "";
  const size_t start = ics.find(':', at) + 1;
  return ics.substr(start, ics.find_first_of("\r\n", start) - start);
}

// The events of a folder, "MMDD YEAR summary", sorted.
std::vector<std::string> FolderEvents(const std::string& folder) {
  std::vector<std::string> events;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".ics") continue;
    const std::string ics = ReadFileBytes(entry.path()).value_or("");
    const std::string start = Property(ics, "DTSTART");
    events.push_back(start.substr(4, 4) + " " + std::to_string(std::stoi(start.substr(0, 4))) +
                     " " + Property(ics, "SUMMARY"));
  }
  std::sort(events.begin(), events.end());
  return events;
}

// A book's notes as a folder shows them: without the category, sorted.
std::vector<std::string> AsEvents(std::vector<std::string> notes) {
  for (std::string& note : notes) note.erase(5, 2);
  std::sort(notes.begin(), notes.end());
  return notes;
}

// What the files of a folder are: bytes, and the file itself (inode and time of change), which a
// rewrite with the same bytes would change too.
std::map<std::string, std::string> FolderFacts(const std::string& folder) {
  std::map<std::string, std::string> facts;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    struct stat status;
    stat(entry.path().c_str(), &status);
    facts[entry.path().filename()] =
        std::to_string(status.st_ino) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
        std::to_string(status.st_mtim.tv_nsec) + " " + ReadFileBytes(entry.path()).value_or("");
  }
  return facts;
}

// An event as a phone's calendar writes it: its own UID, no category.
std::string PhoneEvent(const std::string& uid, const std::string& start, const std::string& rule,
                       const std::string& summary) {
  return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//Calendar 1.0//EN\r\nBEGIN:VEVENT\r\n"
         "UID:" +
         uid + "\r\nDTSTAMP:20260301T101500Z\r\nDTSTART;VALUE=DATE:" + start + "\r\n" + rule +
         "SUMMARY:" + summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
}
const std::string kYearly = "RRULE:FREQ=YEARLY\r\n";

// One thing done between two rounds.
struct Edit {
  enum Kind {
    kKalvet,        // a kalvet command on the book: A...; D... answered yes
    kPhoneWrite,    // the phone's calendar writes a file: name, then the text
    kPhoneChange,   // the phone changes the summary of the event that has it: from, to
    kPhoneDelete,   // the phone deletes the event with the summary
    kRemoveRecord,  // the record of the last sync is lost
  };
  Kind kind;
  std::string first;
  std::string second = "";
};

struct Row {
  const char* name;
  std::vector<Edit> before;  // before the first round: both sides as they start
  std::vector<Edit> edits;   // then, before the second round
  std::vector<std::string> book;
  std::vector<std::string> phone = {};  // empty: the book's notes
  std::string told = "";                // kalvet-sync says this in the second round
};

class Scenario {
 public:
  Scenario(const CalDavServer& server, const std::string& calendar)
      : sync_(server, calendar, dir_.path(), {"book", "phone"}) {
    error_ = server.MakeCalendar(calendar);
    if (error_.empty()) error_ = sync_.Discover();
    RunChecked(dir_.path(), {"NEW"});
  }
  const std::string& error() const { return error_; }

  void Do(const Edit& edit) {
    const std::string phone = dir_.File("phone");
    switch (edit.kind) {
      case Edit::kKalvet:
        if (edit.first[0] == 'D') {
          RunChecked(dir_.path(), {edit.first}, {WaitFor(kQuestion), WaitForKeyWait(), Send("y")});
        } else {
          EXPECT_EQ(RunChecked(dir_.path(), {edit.first}).console, "");
        }
        return;
      case Edit::kPhoneWrite:
        WriteFileBytes(phone + "/" + edit.first, edit.second);
        break;
      case Edit::kPhoneChange:
      case Edit::kPhoneDelete:
        for (const auto& entry : std::filesystem::directory_iterator(phone)) {
          const std::string ics = ReadFileBytes(entry.path()).value_or("");
          // The server's copy, as vdirsyncer writes it, may end its lines with LF alone.
          const std::string summary = "\nSUMMARY:" + edit.first;
          const size_t at = ics.find(summary);
          if (at == std::string::npos ||
              (ics[at + summary.size()] != '\r' && ics[at + summary.size()] != '\n')) {
            continue;
          }
          if (edit.kind == Edit::kPhoneDelete) {
            std::filesystem::remove(entry.path());
          } else {
            WriteFileBytes(entry.path(), ics.substr(0, at) + "\nSUMMARY:" + edit.second +
                                             ics.substr(at + summary.size()));
          }
        }
        break;
      case Edit::kRemoveRecord:
        std::filesystem::remove(dir_.File("book/.kalvet-sync"));
        return;
    }
    EXPECT_EQ(sync_.Sync("phone"), "");
  }

  // What the cron job runs: vdirsyncer sync, kalvet-sync, vdirsyncer sync; then the phone syncs
  // too. Returns what kalvet-sync said.
  std::string Round() {
    EXPECT_EQ(sync_.Sync("book"), "");
    RunOptions options;
    options.program = KALVET_SYNC_BINARY;
    options.args = {"book"};
    options.dir = dir_.path();
    options.terminal = false;
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(sync_.Sync("book"), "");
    EXPECT_EQ(sync_.Sync("phone"), "");
    return result.err;
  }

  std::vector<std::string> Book() const {
    return BookNotes(ReadFileBytes(dir_.File("KALVET.DAT")).value_or(""));
  }
  std::vector<std::string> Events(const std::string& folder) const {
    return FolderEvents(dir_.File(folder));
  }
  std::map<std::string, std::string> Facts(const std::string& folder) const {
    return FolderFacts(dir_.File(folder));
  }

 private:
  TempDir dir_;
  Vdirsyncer sync_;
  std::string error_;
};

const Edit kBirthday = {Edit::kKalvet, "A19680501:birthday"};
const Edit kDinner = {Edit::kKalvet, "B20010501:dinner"};
const Edit kAnniversary = {Edit::kPhoneWrite, "9F2C-11E0@phone.ics",
                           PhoneEvent("9F2C-11E0@phone", "19900704", kYearly, "anniversary")};
const std::vector<Edit> kStart = {kBirthday, kDinner, kAnniversary};
const std::vector<std::string> kStartBook = {"0501 A 1968 birthday", "0501 B 2001 dinner",
                                             "0704 A 1990 anniversary"};

std::vector<Edit> FullDay() {
  std::vector<Edit> edits = kStart;
  for (int i = 3; i <= 20; ++i) edits.push_back({Edit::kKalvet, "C20000501:n" + std::to_string(i)});
  return edits;
}
std::vector<std::string> FullDayBook() {
  std::vector<std::string> notes = {"0501 A 1968 birthday", "0501 B 2001 dinner"};
  for (int i = 3; i <= 20; ++i) notes.push_back("0501 C 2000 n" + std::to_string(i));
  notes.push_back("0704 A 1990 anniversary");
  return notes;
}

TEST(SyncE2e, ScenariosThroughACalDavServer) {
  if (const std::string missing = CalDavMissing(); !missing.empty()) KALVET_SKIP() << missing;
  CalDavServer server;
  if (!server.error().empty()) KALVET_SKIP() << server.error();
  const std::vector<Row> rows = {
      {"nothing changed", kStart, {}, kStartBook},
      {"added in the book",
       kStart,
       {{Edit::kKalvet, "C20260101:new year"}},
       {"0101 C 2026 new year", "0501 A 1968 birthday", "0501 B 2001 dinner",
        "0704 A 1990 anniversary"}},
      {"changed in the book",
       kStart,
       {{Edit::kKalvet, "D0501,1"}, {Edit::kKalvet, "A19680501:birthday party"}},
       {"0501 A 1968 birthday party", "0501 B 2001 dinner", "0704 A 1990 anniversary"}},
      {"deleted in the book",
       kStart,
       {{Edit::kKalvet, "D0501,2"}},
       {"0501 A 1968 birthday", "0704 A 1990 anniversary"}},
      {"added on the phone",
       kStart,
       {{Edit::kPhoneWrite, "xmas.ics", PhoneEvent("xmas", "20201225", "", "Christmas dinner")}},
       {"0501 A 1968 birthday", "0501 B 2001 dinner", "0704 A 1990 anniversary",
        "1225 A 2020 Christmas dinner"}},
      {"changed on the phone",
       kStart,
       {{Edit::kPhoneChange, "birthday", "Birthday!"}, {Edit::kPhoneChange, "anniversary", "30th"}},
       {"0501 A 1968 Birthday!", "0501 B 2001 dinner", "0704 A 1990 30th"}},
      {"deleted on the phone",
       kStart,
       {{Edit::kPhoneDelete, "dinner"}, {Edit::kPhoneDelete, "anniversary"}},
       {"0501 A 1968 birthday"}},
      {"deleted in the book, changed on the phone: the change is kept",
       kStart,
       {{Edit::kKalvet, "D0501,1"}, {Edit::kPhoneChange, "birthday", "birthday (Mum)"}},
       {"0501 A 1968 birthday (Mum)", "0501 B 2001 dinner", "0704 A 1990 anniversary"},
       {},
       "was deleted from the book: the change is kept as a note"},
      {"changed on both sides: both kept",
       kStart,
       {{Edit::kKalvet, "D0501,1"},
        {Edit::kKalvet, "A19680501:birthday (book)"},
        {Edit::kPhoneChange, "birthday", "birthday (phone)"}},
       {"0501 A 1968 birthday (book)", "0501 A 1968 birthday (phone)", "0501 B 2001 dinner",
        "0704 A 1990 anniversary"},
       {},
       "changed here and in the book (05-01): both versions are kept as notes"},
      {"a first sync of two full sides: the same note once",
       {kBirthday,
        kDinner,
        kAnniversary,
        {Edit::kPhoneWrite, "b@phone.ics", PhoneEvent("b@phone", "19680501", kYearly, "birthday")},
        {Edit::kPhoneWrite, "m@phone.ics", PhoneEvent("m@phone", "20100314", "", "moved in")}},
       {},
       {"0314 A 2010 moved in", "0501 A 1968 birthday", "0501 B 2001 dinner",
        "0704 A 1990 anniversary"}},
      {"the record of the last sync lost: nothing doubled, nothing deleted",
       kStart,
       {{Edit::kRemoveRecord, ""}, {Edit::kKalvet, "D0501,2"}, {Edit::kKalvet, "A20200601:june"}},
       {"0501 A 1968 birthday", "0501 B 2001 dinner", "0601 A 2020 june",
        "0704 A 1990 anniversary"}},
      {"a day over 20 takes none of its incoming notes, and the sync goes on",
       FullDay(),
       {{Edit::kPhoneWrite, "x@phone.ics", PhoneEvent("x@phone", "20000501", "", "x")},
        {Edit::kPhoneWrite, "y@phone.ics", PhoneEvent("y@phone", "20000501", "", "y")},
        {Edit::kPhoneWrite, "z@phone.ics", PhoneEvent("z@phone", "20000502", "", "z")}},
       [] {
         std::vector<std::string> book = FullDayBook();
         book.insert(book.end() - 1, "0502 A 2000 z");
         return book;
       }(),
       [] {
         std::vector<std::string> phone = AsEvents(FullDayBook());
         for (const char* more : {"0501 2000 x", "0501 2000 y", "0502 2000 z"}) {
           phone.push_back(more);
         }
         std::sort(phone.begin(), phone.end());
         return phone;
       }(),
       ": not taken: 05-01 would hold more than 20 notes"},
      {"events that cannot be notes are left alone",
       kStart,
       {{Edit::kPhoneWrite, "w@phone.ics",
         PhoneEvent("w@phone", "20260105", "RRULE:FREQ=WEEKLY\r\n", "team meeting")},
        {Edit::kPhoneWrite, "t@phone.ics",
         "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//EN\r\nBEGIN:VTODO\r\nUID:t@phone\r\n"
         "DTSTAMP:20260301T101500Z\r\nDTSTART;VALUE=DATE:20260301\r\nSUMMARY:taxes\r\n"
         "END:VTODO\r\nEND:VCALENDAR\r\n"}},
       kStartBook,
       {"0105 2026 team meeting", "0301 2026 taxes", "0501 1968 birthday", "0501 2001 dinner",
        "0704 1990 anniversary"}},
  };
  // Each row on a calendar and folders of its own, a few at a time.
  std::vector<std::future<void>> runs;
  for (size_t i = 0; i < rows.size(); ++i) {
    runs.push_back(std::async(std::launch::async, [&, i] {
      const Row& row = rows[i];
      SCOPED_TRACE(row.name);
      Scenario scenario(server, "calendar" + std::to_string(i));
      ASSERT_EQ(scenario.error(), "");
      for (const Edit& edit : row.before) scenario.Do(edit);
      scenario.Round();
      for (const Edit& edit : row.edits) scenario.Do(edit);
      const std::string told = scenario.Round();
      if (row.told.empty()) {
        EXPECT_EQ(told, "");
      } else {
        EXPECT_NE(told.find(row.told), std::string::npos) << told;
      }
      EXPECT_EQ(scenario.Book(), row.book);
      const std::vector<std::string> phone = row.phone.empty() ? AsEvents(row.book) : row.phone;
      EXPECT_EQ(scenario.Events("phone"), phone);
      EXPECT_EQ(scenario.Events("book"), phone);
      // Once in step, a sync changes nothing: no file of either folder, nor the book.
      const auto book_folder = scenario.Facts("book");
      const auto phone_folder = scenario.Facts("phone");
      const auto book = scenario.Book();
      scenario.Round();
      EXPECT_EQ(scenario.Facts("book"), book_folder);
      EXPECT_EQ(scenario.Facts("phone"), phone_folder);
      EXPECT_EQ(scenario.Book(), book);
    }));
    if (runs.size() == 4) {
      for (auto& run : runs) run.get();
      runs.clear();
    }
  }
  for (auto& run : runs) run.get();
}

// Every file of a folder, the record of the sync and temporary files included, by name.
std::map<std::string, std::string> FolderBytes(const std::string& folder) {
  std::map<std::string, std::string> bytes;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    bytes[entry.path().filename()] = ReadFileBytes(entry.path()).value_or("");
  }
  return bytes;
}

// A folder as a sync leaves it, but for the record of the sync: names and bytes, the stamp of
// each new file (the book's time of change, which a sync cut short changes) left out.
std::map<std::string, std::string> FolderContent(const std::string& folder) {
  std::map<std::string, std::string> content;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename();
    if (name == ".kalvet-sync") continue;
    std::string bytes = ReadFileBytes(entry.path()).value_or("");
    const size_t stamp = bytes.find("\r\nDTSTAMP:");
    if (stamp != std::string::npos) bytes.erase(stamp, bytes.find('\r', stamp + 2) - stamp);
    content[name] = bytes;
  }
  return content;
}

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
  std::string books[kWorlds];
  std::map<std::string, std::string> folders[kWorlds];
  for (int i = 0; i < kWorlds; ++i) {
    books[i] = worlds[i].Book();
    folders[i] = FolderBytes(worlds[i].File("cal"));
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
  std::atomic<int> killed = 0;
  std::atomic<int> cut_after_a_change = 0;
  auto cut_every = [&](int first) {
    const SyncWorld& world = worlds[first - 1];
    const std::string& book = books[first - 1];
    const std::map<std::string, std::string>& folder = folders[first - 1];
    // The first world holds the synced sides; a world that a cut left as it was needs no putting
    // back.
    bool changed = first == 1;
    for (int call = first;; call += kWorlds) {
      SCOPED_TRACE("killed at call " + std::to_string(call));
      if (changed) world.Restore(book, folder);
      changed = true;
      const RunResult cut = world.Sync(
          {{"KALVET_FAULT", "any:" + std::to_string(call) + ":SIGKILL"}}, KALVET_SYNC_FAULT_BINARY);
      if (cut.status == 0) return;  // the sync made fewer calls
      ASSERT_EQ(cut.status, 128 + SIGKILL) << cut.err;
      ++killed;
      if (world.Book() == book && !std::filesystem::exists(world.File("KALVET.JNL")) &&
          FolderBytes(world.File("cal")) == folder) {
        changed = false;
        continue;
      }
      ++cut_after_a_change;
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
  for (int first = 1; first <= kWorlds; ++first) {
    runs.push_back(std::async(std::launch::async, cut_every, first));
  }
  for (auto& run : runs) run.get();
  EXPECT_GT(killed, 400);
  // The journal, the book, each new file, each removal and the record: each step cut short.
  EXPECT_GT(cut_after_a_change, 20);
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

}  // namespace
}  // namespace kalvet_test
