// kalvet-sync through the real thing: a Radicale server on a free localhost port, vdirsyncer
// syncing its calendar with two folders, the book's and one that stands for a phone, and kalvet
// and kalvet-sync on the book, as a user's cron job runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "caldav_support.h"
#include "support/skip.h"
#include "sync_support.h"

namespace kalvet_test {
namespace {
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
  // Defaulted so that an edit with a single operand, such as a kalvet command or a delete, can
  // leave it out.
  std::string second = "";
};

// One scenario: `before` is applied and a round run, then `edits` and a second round, after which
// the book, both folders and the second round's message are compared with what the row expects.
struct Row {
  const char* name;
  std::vector<Edit> before;  // before the first round: both sides as they start
  std::vector<Edit> edits;   // then, before the second round
  std::vector<std::string> book;
  // Needed only where the folders end up with events the book doesn't hold, as when a weekly event
  // stays out of the book.
  std::vector<std::string> phone = {};  // empty: the book's notes
  // When empty, the second round must say nothing at all; otherwise the text need only occur
  // somewhere in the message.
  std::string told = "";                // kalvet-sync says this in the second round
};

// A directory with a book and two folders, "book" and "phone", that meet only through one calendar
// on the server. Edits go in through Do, Round carries them across, and the const readers give the
// state to compare.
class Scenario {
 public:
  Scenario(const CalDavServer& server, const std::string& calendar)
      : sync_(server, calendar, dir_.path(), {"book", "phone"}) {
    // A failure is kept rather than asserted, because gtest's ASSERT macros can't be used in a
    // constructor. The caller must check error() before it goes on.
    error_ = server.MakeCalendar(calendar);
    if (error_.empty()) error_ = sync_.Discover();
    RunChecked(dir_.path(), {"NEW"});
  }
  const std::string& error() const { return error_; }

  // Applies one edit. A phone edit is synced to the server before returning, so the next Round
  // finds it there; a book edit stays in the book until kalvet-sync runs.
  void Do(const Edit& edit) {
    const std::string phone = dir_.File("phone");
    switch (edit.kind) {
      case Edit::kKalvet:
        // Only a capital D takes the path that answers the delete question. Any other command must
        // print nothing, so an add that draws a message fails here.
        if (edit.first[0] == 'D') {
          RunChecked(dir_.path(), {edit.first}, {WaitFor(kQuestion), WaitForKeyWait(), Send("y")});
        } else {
          EXPECT_EQ(RunChecked(dir_.path(), {edit.first}).console, "");
        }
        // The phone's folder is untouched, so the phone sync after the switch is skipped.
        return;
      case Edit::kPhoneWrite:
        WriteFileBytes(phone + "/" + edit.first, edit.second);
        break;
      case Edit::kPhoneChange:
      case Edit::kPhoneDelete:
        // The loop doesn't stop at a match: each file whose summary fits is changed or removed. If
        // none fits, nothing here reports it, and only the row's expected result shows it.
        for (const auto& entry : std::filesystem::directory_iterator(phone)) {
          const std::string ics = ReadFileBytes(entry.path()).value_or("");
          // The server's copy, as vdirsyncer writes it, may end its lines with LF alone.
          const std::string summary = "\nSUMMARY:" + edit.first;
          // The search text starts at the LF, so it is found after CRLF and after LF alone.
          const size_t at = ics.find(summary);
          // The summary must end where its line ends: "birthday" must not match an event called
          // "birthday party".
          if (at == std::string::npos ||
              (ics[at + summary.size()] != '\r' && ics[at + summary.size()] != '\n')) {
            continue;
          }
          if (edit.kind == Edit::kPhoneDelete) {
            std::filesystem::remove(entry.path());
          } else {
            // Only the text between the LF and the line's end is replaced. A CR before the LF
            // stays in the first part and the old line ending stays in the last, so the file keeps
            // its own line endings.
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
    // The order matters: this sync brings the phone's edits into the book's folder, kalvet-sync
    // then merges folder and book, the next sync sends the result up, and the phone fetches it
    // last. Without the second book sync the phone would miss the book's changes until a later
    // round.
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
    // A book that can't be read counts as empty bytes, so it shows up as a mismatch in the
    // comparison.
    return BookNotes(ReadFileBytes(dir_.File("KALVET.DAT")).value_or(""));
  }
  std::vector<std::string> Events(const std::string& folder) const {
    return FolderEvents(dir_.File(folder));
  }
  std::map<std::string, std::string> Facts(const std::string& folder) const {
    return FolderFacts(dir_.File(folder));
  }

 private:
  // Declared before sync_, which is built from its path; members are constructed in this order and
  // destroyed in reverse, so the directory outlives sync_.
  TempDir dir_;
  Vdirsyncer sync_;
  std::string error_;
};

const Edit kBirthday = {Edit::kKalvet, "A19680501:birthday"};
const Edit kDinner = {Edit::kKalvet, "B20010501:dinner"};
// A yearly event of 4 July 1990, which the book is expected to hold as "0704 A 1990 anniversary".
const Edit kAnniversary = {Edit::kPhoneWrite, "9F2C-11E0@phone.ics",
                           PhoneEvent("9F2C-11E0@phone", "19900704", kYearly, "anniversary")};
const std::vector<Edit> kStart = {kBirthday, kDinner, kAnniversary};
const std::vector<std::string> kStartBook = {"0501 A 1968 birthday", "0501 B 2001 dinner",
                                             "0704 A 1990 anniversary"};

// The start plus n3 to n20 on 1 May: with birthday and dinner that makes 2 + 18 = 20 notes, the
// most a day holds. The anniversary falls on another day.
std::vector<Edit> FullDay() {
  std::vector<Edit> edits = kStart;
  for (int i = 3; i <= 20; ++i) edits.push_back({Edit::kKalvet, "C20000501:n" + std::to_string(i)});
  return edits;
}
std::vector<std::string> FullDayBook() {
  std::vector<std::string> notes = {"0501 A 1968 birthday", "0501 B 2001 dinner"};
  // Notes of equal letter and year are expected in the order they were added, so n10 follows n9
  // and is not sorted as text before n3.
  for (int i = 3; i <= 20; ++i) notes.push_back("0501 C 2000 n" + std::to_string(i));
  notes.push_back("0704 A 1990 anniversary");
  return notes;
}

// Runs each row as a scenario of its own against one shared server, and skips if the tools are
// missing or the server doesn't start.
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
         // The 2 May note goes just before the last one, the anniversary in July.
         book.insert(book.end() - 1, "0502 A 2000 z");
         return book;
       }(),
       [] {
         // The phone keeps x and y, which the full day refuses, as well as z, which the book
         // takes.
         std::vector<std::string> phone = AsEvents(FullDayBook());
         for (const char* more : {"0501 2000 x", "0501 2000 y", "0502 2000 z"}) {
           phone.push_back(more);
         }
         // The comparison depends on order, and the three events were appended at the end.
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
    // The index is captured by value because the loop moves on while the task runs. The server and
    // the rows are captured by reference, which holds because every future is waited for before
    // the test returns.
    runs.push_back(std::async(std::launch::async, [&, i] {
      const Row& row = rows[i];
      SCOPED_TRACE(row.name);
      Scenario scenario(server, "calendar" + std::to_string(i));
      // In a lambda, a failed ASSERT leaves only this row's task; the other rows still run.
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
      // The book's folder must match the phone's, including events that the book itself didn't
      // take.
      EXPECT_EQ(scenario.Events("book"), phone);
      // Once in step, a sync changes nothing: no file of either folder, nor the book.
      const auto book_folder = scenario.Facts("book");
      const auto phone_folder = scenario.Facts("phone");
      const auto book = scenario.Book();
      // A third round with no edits before it. Its message is not compared, only the state it
      // leaves.
      scenario.Round();
      EXPECT_EQ(scenario.Facts("book"), book_folder);
      EXPECT_EQ(scenario.Facts("phone"), phone_folder);
      EXPECT_EQ(scenario.Book(), book);
    }));
    // Rows run in batches of four, and a whole batch must finish before the next starts. With 13
    // rows, three batches end here and the last row is left for the loop below.
    if (runs.size() == 4) {
      for (auto& run : runs) run.get();
      runs.clear();
    }
  }
  for (auto& run : runs) run.get();
}

}  // namespace
}  // namespace kalvet_test
