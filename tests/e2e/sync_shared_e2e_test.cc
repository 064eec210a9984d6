// kalvet-sync where one folder serves two books, where a book is made anew, where the record
// cannot be read and where a file's name holds control bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "call_trace.h"
#include "companion_support.h"
#include "sync_support.h"

namespace kalvet_test {
namespace {

// Books in directories of their own beside one calendar folder "cal".
class Books {
 public:
  std::string Dir(int book) const { return dir_.File("b" + std::to_string(book)); }
  std::string Folder() const { return dir_.File("cal"); }
  std::string Book(int book) const { return ReadFileBytes(Dir(book) + "/KALVET.DAT").value_or(""); }
  void Make(int books) const {
    std::filesystem::create_directory(Folder());
    for (int book = 1; book <= books; ++book) {
      std::filesystem::create_directory(Dir(book));
      Kalvet(book, "NEW");
    }
  }
  void Kalvet(int book, const std::string& command) const {
    if (command[0] == 'D') {
      RunChecked(Dir(book), {command}, {WaitFor(kQuestion), WaitForKeyWait(), Send("y")});
    } else {
      EXPECT_EQ(RunChecked(Dir(book), {command}).console, command == "NEW" ? kBanner : "");
    }
  }
  RunResult Sync(int book, std::vector<Step> steps = {}, RunOptions options = {}) const {
    options.program = KALVET_SYNC_BINARY;
    options.args = {"../cal"};
    options.dir = Dir(book);
    options.env.push_back({"LANGUAGE", "C"});
    options.terminal = false;
    options.steps = std::move(steps);
    return RunChecked(std::move(options));
  }
  // Every .ics file of the folder is one event, and the events are these.
  void ExpectFolder(const std::vector<std::string>& events) const {
    for (const auto& [name, bytes] : FolderBytes(Folder())) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".ics") continue;
      EXPECT_EQ(bytes.rfind("BEGIN:VCALENDAR\r\n", 0), 0u) << name;
      EXPECT_EQ(bytes.find("BEGIN:VEVENT"), bytes.rfind("BEGIN:VEVENT")) << name;
    }
    EXPECT_EQ(FolderEvents(Folder()), events);
  }

 private:
  TempDir dir_;
};

// How many runs wait for the lock of the file or folder: the "->" lines of /proc/locks naming
// its device and inode.
int LockWaiters(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return 0;
  char file[64];
  snprintf(file, sizeof file, " %02x:%02x:%llu ", major(status.st_dev), minor(status.st_dev),
           static_cast<unsigned long long>(status.st_ino));
  const std::string locks = ReadFileBytes("/proc/locks").value_or("");
  int waiters = 0;
  for (size_t start = 0; start < locks.size();) {
    size_t end = locks.find('\n', start);
    if (end == std::string::npos) end = locks.size();
    const std::string line = locks.substr(start, end - start);
    if (line.find(" -> ") != std::string::npos && line.find(file) != std::string::npos) ++waiters;
    start = end + 1;
  }
  return waiters;
}

// Two books synced with one folder at the same moment (two cron jobs): the folder's lock makes
// one wait, and says so, whichever it is; then each book's adds and deletes reach the other
// through the folder, and after two more rounds each holds every note once, each file an event.
TEST(SyncShared, TwoBooksOneFolder) {
  Books books;
  books.Make(2);
  books.Kalvet(1, "A19680501:birthday");
  books.Kalvet(1, "B20010601:one");
  books.Kalvet(2, "C20100701:two");
  {
    // Both started while the folder is held, then let go together.
    LockHolder holder(books.Folder());
    auto first = std::async(std::launch::async, [&] { return books.Sync(1); });
    RunResult second = books.Sync(2, {WaitUntil("both syncs waiting for the folder",
                                                [&] { return LockWaiters(books.Folder()) == 2; }),
                                      holder.ReleaseStep()});
    RunResult first_result = first.get();
    // The one that goes first finds no record; the other finds the first book's part only.
    const std::string waiting =
        "kalvet-sync: ../cal: waiting for another kalvet-sync to finish with it\n";
    const std::string no_part =
        "kalvet-sync: ../cal/.kalvet-sync: the record of the last sync was made with another "
        "book; the book and the folder are merged as at a first sync, nothing deleted\n";
    EXPECT_EQ(first_result.status, 0) << first_result.err;
    EXPECT_EQ(second.status, 0) << second.err;
    std::vector<std::string> errs = {first_result.err, second.err};
    std::sort(errs.begin(), errs.end());
    EXPECT_EQ(errs, (std::vector<std::string>{waiting, waiting + no_part}));
  }
  const std::vector<std::string> all = {"0501 A 1968 birthday", "0601 B 2001 one",
                                        "0701 C 2010 two"};
  for (int round = 0; round < 2; ++round) {
    for (int book = 1; book <= 2; ++book) EXPECT_EQ(books.Sync(book).status, 0);
  }
  for (int book = 1; book <= 2; ++book) EXPECT_EQ(BookNotes(books.Book(book)), all) << book;
  books.ExpectFolder(AsEvents(all));

  // A delete in one book and an add in the other reach both.
  books.Kalvet(1, "D0501,1");
  books.Kalvet(2, "A20200101:new");
  for (int round = 0; round < 2; ++round) {
    for (int book = 1; book <= 2; ++book) {
      const RunResult result = books.Sync(book);
      EXPECT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.err, "");
    }
  }
  const std::vector<std::string> after = {"0101 A 2020 new", "0601 B 2001 one", "0701 C 2010 two"};
  for (int book = 1; book <= 2; ++book) EXPECT_EQ(BookNotes(books.Book(book)), after) << book;
  books.ExpectFolder(AsEvents(after));
}

// A book made anew (NEW twice, which may give the new book the old one's file number back, or
// the book emptied in place, as a backup copied over it) is never taken for the book of the last
// sync: the folder keeps every file, and the book gets the notes back.
TEST(SyncShared, ABookMadeAnewNeverEmptiesTheFolder) {
  const std::string another_book =
      "kalvet-sync: ../cal/.kalvet-sync: the record of the last sync was made with another book; "
      "the book and the folder are merged as at a first sync, nothing deleted\n";
  const std::string none_of_its_notes =
      "kalvet-sync: ../cal/.kalvet-sync: the book holds none of the notes of the last sync (a new "
      "book?); the book and the folder are merged as at a first sync, nothing deleted\n";
  for (const bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "emptied in place" : "NEW twice");
    Books books;
    books.Make(1);
    books.Kalvet(1, "A19680501:birthday");
    books.Kalvet(1, "B20010601:one");
    books.Kalvet(1, "C20100701:two");
    ASSERT_EQ(books.Sync(1).status, 0);
    const auto folder = FolderContent(books.Folder());
    const std::vector<std::string> notes = BookNotes(books.Book(1));
    if (in_place) {
      ASSERT_TRUE(WriteFileBytes(books.Dir(1) + "/KALVET.DAT", EmptyFile()));
    } else {
      books.Kalvet(1, "NEW");
      books.Kalvet(1, "NEW");
    }
    const RunResult result = books.Sync(1);
    EXPECT_EQ(result.status, 0) << result.err;
    if (in_place) {
      EXPECT_EQ(result.err, none_of_its_notes);
    } else {
      EXPECT_TRUE(result.err == another_book || result.err == none_of_its_notes) << result.err;
    }
    EXPECT_EQ(FolderContent(books.Folder()), folder);
    EXPECT_EQ(BookNotes(books.Book(1)), notes);
  }
}

// A record that is there but cannot be read stops the sync before anything changes: taken as
// none, a note deleted on the phone would come back.
TEST(SyncShared, AnUnreadableRecordChangesNothing) {
  Books books;
  books.Make(1);
  books.Kalvet(1, "A19680501:birthday");
  books.Kalvet(1, "B20010601:one");
  ASSERT_EQ(books.Sync(1).status, 0);
  // Deleted on the phone; the record then made unreadable.
  for (const auto& [name, bytes] : FolderBytes(books.Folder())) {
    if (bytes.find("SUMMARY:one") != std::string::npos) {
      std::filesystem::remove(books.Folder() + "/" + name);
    }
  }
  const std::string record = books.Folder() + "/.kalvet-sync";
  ASSERT_EQ(chmod(record.c_str(), 0), 0);
  const std::string book = books.Book(1);
  const auto folder = FolderFacts(books.Folder());
  RunOptions bound;
  bound.without_capabilities = true;
  const RunResult result = books.Sync(1, {}, bound);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-sync: ../cal/.kalvet-sync: the record of the last sync cannot be read "
            "(permission denied); nothing was synced: let it be read, or remove it for a first "
            "sync\n");
  EXPECT_EQ(books.Book(1), book);
  EXPECT_EQ(FolderFacts(books.Folder()), folder);
  // Readable again, the deletion on the phone reaches the book.
  ASSERT_EQ(chmod(record.c_str(), 0644), 0);
  EXPECT_EQ(books.Sync(1, {}, bound).status, 0);
  EXPECT_EQ(BookNotes(books.Book(1)), std::vector<std::string>{"0501 A 1968 birthday"});

  // An input/output error on it (its status, as the fault build can make one fail): the same
  // stop, the phone's deletion not taken.
  RunOptions traced;
  traced.dir = books.Dir(1);
  traced.args = {"../cal"};
  traced.terminal = false;
  traced.env = {{"LANGUAGE", "C"}};
  std::vector<TracedCall> calls;
  ASSERT_EQ(RunTraced(traced, &calls, KALVET_SYNC_FAULT_BINARY).status, 0);
  for (const auto& [name, bytes] : FolderBytes(books.Folder())) {
    if (name.size() > 4 && name.substr(name.size() - 4) == ".ics") {
      std::filesystem::remove(books.Folder() + "/" + name);
    }
  }
  const std::string in_step = books.Book(1);
  RunOptions faulty = traced;
  faulty.program = KALVET_SYNC_FAULT_BINARY;
  faulty.env.push_back(
      {"KALVET_FAULT", FaultAt(calls, {"record status", {"fstat", "../cal/.kalvet-sync"}}, "EIO")});
  const RunResult failed = RunChecked(faulty);
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "kalvet-sync: ../cal/.kalvet-sync: the system refused the operation\n");
  EXPECT_EQ(books.Book(1), in_step);
}

// A character that CP932 lacks comes in as its closest form, or "?", and is said once: when the
// file comes in or changes, not at every run; the file stays as it is.
TEST(SyncShared, ACharacterThatCp932LacksIsSaidOnceAndTheFileKept) {
  Books books;
  books.Make(1);
  const std::string file = books.Folder() + "/cafe.ics";
  auto calendar = [](const std::string& summary) {
    return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:x\r\nBEGIN:VEVENT\r\nUID:cafe\r\n"
           "DTSTART;VALUE=DATE:20000101\r\nRRULE:FREQ=YEARLY\r\nSUMMARY:" +
           summary + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
  };
  ASSERT_TRUE(WriteFileBytes(file, calendar("Café 😀")));
  RunResult result = books.Sync(1);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err,
            "kalvet-sync: ../cal/cafe.ics:4: the text holds U+00E9, which CP932 lacks; it is "
            "stored as its closest form\n");
  EXPECT_EQ(BookNotes(books.Book(1)), std::vector<std::string>{"0101 A 2000 Cafe ?"});
  result = books.Sync(1);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadFileBytes(file).value_or(""), calendar("Café 😀"));
  // Changed, it is said again.
  ASSERT_TRUE(WriteFileBytes(file, calendar("Zoë")));
  result = books.Sync(1);
  EXPECT_EQ(result.err,
            "kalvet-sync: ../cal/cafe.ics:4: the text holds U+00EB, which CP932 lacks; it is "
            "stored as its closest form\n");
  EXPECT_EQ(BookNotes(books.Book(1)), std::vector<std::string>{"0101 A 2000 Zoe"});
}

// A file whose name holds control bytes (a terminal title, a bell) is named in a message with
// them shown as text.
TEST(SyncShared, ControlBytesOfANameNeverReachTheTerminal) {
  Books books;
  books.Make(1);
  const std::string name = "\x1b]0;owned\x07\x1b[2J.ics";
  // What the import would refuse: bytes that are no UTF-8.
  ASSERT_TRUE(
      WriteFileBytes(books.Folder() + "/" + name, PhoneEvent("x", "19900704", kYearly, "caf\xe9")));
  const RunResult result = books.Sync(1);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find('\x07'), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("../cal/\\x1B]0;owned\\x07\\x1B[2J.ics: "), std::string::npos)
      << result.err;
}

// A program run in dir: its exit status and the most memory it held at once (KiB), as GNU time
// tells it for that one process, which it starts itself (a process forked from the test's would
// count the test's memory too).
struct Measured {
  int status;
  long max_resident_kib;
  std::string err;
};
Measured RunMeasured(const std::string& dir, const std::string& program,
                     std::vector<std::string> args) {
  const std::string figure = dir + "/memory-used";
  RunOptions options;
  options.program = "/usr/bin/time";
  options.args = {"-f", "%M", "-o", figure, program};
  options.args.insert(options.args.end(), args.begin(), args.end());
  options.dir = dir;
  options.env = {{"LANGUAGE", "C"}};
  options.terminal = false;
  const RunResult result = RunChecked(options);
  const std::string kib = ReadFileBytes(figure).value_or("");
  std::filesystem::remove(figure);
  return {result.status, kib.empty() ? -1 : std::stol(kib), result.err};
}

// A work calendar's folder of 100,000 files, most of them weekly meetings and a hundred of them
// notes: kalvet-sync and kalvet-import take it in bounded memory (64 MB at most), whatever the
// number, and a sync again changes nothing.
TEST(SyncShared, AFolderOf100000Files) {
  Books books;
  books.Make(2);
  constexpr int kFiles = 100000;
  constexpr int kEvery = 1000;  // a note among so many files
  std::vector<std::string> notes;
  for (int i = 0; i < kFiles; ++i) {
    char name[32];
    snprintf(name, sizeof name, "event-%06d.ics", i);
    std::string event;
    if (i % kEvery == 0) {
      const int k = i / kEvery;
      char date[16];
      snprintf(date, sizeof date, "1990%02d%02d", k / 25 + 1, k % 25 + 1);
      event = PhoneEvent(name, date, kYearly, "note " + std::to_string(k));
      char note[48];
      snprintf(note, sizeof note, "%02d%02d A 1990 note %d", k / 25 + 1, k % 25 + 1, k);
      notes.push_back(note);
    } else {
      event = PhoneEvent(name, "20260105", "RRULE:FREQ=WEEKLY\r\n", "meeting");
    }
    ASSERT_TRUE(WriteFileBytes(books.Folder() + "/" + name, event));
  }
  std::sort(notes.begin(), notes.end());
  constexpr long kBound = 64 * 1024;
  const Measured sync = RunMeasured(books.Dir(1), KALVET_SYNC_BINARY, {"../cal"});
  EXPECT_EQ(sync.status, 0) << sync.err;
  EXPECT_EQ(sync.err, "");
  EXPECT_GT(sync.max_resident_kib, 0);
  EXPECT_LE(sync.max_resident_kib, kBound);
  std::vector<std::string> synced = BookNotes(books.Book(1));
  std::sort(synced.begin(), synced.end());
  EXPECT_EQ(synced, notes);
  const std::string book = books.Book(1);
  const auto facts = FolderFacts(books.Folder());
  EXPECT_EQ(RunMeasured(books.Dir(1), KALVET_SYNC_BINARY, {"../cal"}).status, 0);
  EXPECT_EQ(books.Book(1), book);
  EXPECT_EQ(FolderFacts(books.Folder()), facts);

  const Measured import = RunMeasured(books.Dir(2), KALVET_IMPORT_BINARY, {"../cal"});
  EXPECT_EQ(import.status, 0) << import.err;
  EXPECT_EQ(import.err,
            "kalvet-import: skipped (events that repeat other than every year on their day): "
            "99900\n");
  EXPECT_GT(import.max_resident_kib, 0);
  EXPECT_LE(import.max_resident_kib, kBound);
  std::vector<std::string> imported = BookNotes(books.Book(2));
  std::sort(imported.begin(), imported.end());
  EXPECT_EQ(imported, notes);
  RecordProperty("sync_max_resident_kib", static_cast<int>(sync.max_resident_kib));
  RecordProperty("import_max_resident_kib", static_cast<int>(import.max_resident_kib));
  printf("most memory held: kalvet-sync %ld KiB, kalvet-import %ld KiB\n", sync.max_resident_kib,
         import.max_resident_kib);
}

// A disk that holds the book but not the journal of a change of many days (a small tmpfs in a
// mount namespace of the test's own): kalvet-import and kalvet-sync change nothing, say why and
// what to do, and end with 1; no journal and no part of a change is left.
TEST(FullDisk, AChangeOfManyDaysNeverGoesWithoutItsJournal) {
  if (geteuid() != 0) {
    KALVET_SKIP() << "needs root, or the root of a user namespace, to mount a file system of its "
                     "own (ctest starts it through tools/with-other-users)";
  }
  if (!FindInPath("unshare") || !FindInPath("mount")) {
    KALVET_SKIP() << "needs unshare and mount (util-linux) for a small file system";
  }
  Books books;
  books.Make(1);
  books.Kalvet(1, "A19680501:birthday");
  const std::string book = books.Book(1);
  // A note on every day of the year, from a file and from a phone's calendar folder.
  std::string csv = "month,day,category,number,year,text\r\n";
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) {
    for (int day = 1; day <= kDays[month - 1]; ++day) {
      char date[24];
      snprintf(date, sizeof date, "2000%02d%02d", month, day);
      csv += std::to_string(month) + "," + std::to_string(day) + ",B,,2000,day\r\n";
      ASSERT_TRUE(WriteFileBytes(books.Folder() + "/" + date + ".ics",
                                 PhoneEvent(date, date, kYearly, "day")));
    }
  }
  ASSERT_TRUE(WriteFileBytes(books.Dir(1) + "/notes.csv", csv));
  const auto folder = FolderBytes(books.Folder());
  const std::string disk = books.Dir(1) + "/disk";
  std::filesystem::create_directory(disk);
  const struct {
    const char* name;
    std::string program;
    const char* input;
  } programs[] = {{"kalvet-import", KALVET_IMPORT_BINARY, "../notes.csv"},
                  {"kalvet-sync", KALVET_SYNC_BINARY, "../../cal"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    // 600 KiB: the book's 468,480 bytes, not the journal's 938,000 of a whole year.
    RunOptions options;
    options.program = *FindInPath("unshare");
    options.args = {"-m",
                    "/bin/sh",
                    "-c",
                    "mount -t tmpfs -o size=600k tmpfs disk && cp KALVET.DAT disk/ && cd disk && "
                    "\"$0\" \"$1\"; status=$?; cp KALVET.DAT ../after; ls -A > ../listing; "
                    "exit $status",
                    p.program,
                    p.input};
    options.dir = books.Dir(1);
    options.env = {{"LANGUAGE", "C"}};
    options.terminal = false;
    const RunResult result = RunChecked(options);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, std::string(p.name) +
                              ": KALVET.DAT: cannot make the journal beside it (the disk is "
                              "full, or its folder may not be written); nothing was changed: make "
                              "room there, or let its folder be written, and run again\n");
    EXPECT_EQ(ReadFileBytes(books.Dir(1) + "/after"), book);
    EXPECT_EQ(ReadFileBytes(books.Dir(1) + "/listing"), "KALVET.DAT\n");
    EXPECT_EQ(FolderBytes(books.Folder()), folder);
  }
}

}  // namespace
}  // namespace kalvet_test
