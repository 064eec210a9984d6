// The Windows companions against the POSIX ones: kalvet-import.exe and kalvet-sync.exe, run on the
// same book and the same files as kalvet-import and kalvet-sync, must give the same status, the
// same messages, the same book and the same calendar folder; and kalvet-export.exe speaks
// Japanese where the POSIX one does.
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "support/records.h"
#include "test_files.h"
#include "windows_fixture.h"

namespace kalvet_test {
namespace {

using Files = std::map<std::string, std::string>;

// Writes the files into the directory, "folder/name" in its folder.
void PutFiles(const std::string& dir, const Files& files) {
  for (const auto& [name, bytes] : files) {
    const size_t slash = name.find('/');
    if (slash != std::string::npos) {
      std::filesystem::create_directories(dir + "/" + name.substr(0, slash));
    }
    ASSERT_TRUE(WriteFileBytes(dir + "/" + name, bytes)) << name;
  }
}

std::string Csv(const std::vector<std::string>& rows, const std::string& end = "\r\n") {
  std::string text = "month,day,category,number,year,text" + end;
  for (const std::string& row : rows) text += row + end;
  return text;
}

std::string Calendar(const std::vector<std::string>& events) {
  std::string text = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//test//EN\r\n";
  for (const std::string& event : events) text += event;
  return text + "END:VCALENDAR\r\n";
}

std::string Event(const std::string& uid, const std::string& start, const std::string& summary,
                  const std::string& more = "") {
  return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:20240101T000000Z\r\nDTSTART" + start +
         "\r\nSUMMARY:" + summary + "\r\n" + more + "END:VEVENT\r\n";
}

// A book with a Japanese note, a note of another year on the same day, and one on another day.
std::string StartingBook() {
  std::string book = FileWithDay(
      kMay1, RecordOf({Slot(1, 1968, Cp932("誕生日")), Slot(2, 2024, Cp932("会議 (本社)"))}));
  const std::string other = RecordOf({Slot(3, 2000, "leap day")});
  book.replace(59 * other.size(), other.size(), other);
  return book;
}

// What the import reads: ten CSV files for one run (with a byte order mark, Unix line ends, a
// quoted comma, Japanese), a calendar file (a day, a yearly day, a timed event that is skipped)
// and a folder as calendar programs keep one (an event and a contact's birthday).
Files ImportInputs() {
  Files files;
  for (int k = 1; k <= 10; ++k) {
    const std::string n = std::to_string(k);
    files["n" + n + ".csv"] = Csv({n + "," + n + ",A,," + std::to_string(1990 + k) + ",メモ " + n,
                                   "5,1,C,,2001,\"a, b " + n + "\""});
  }
  files["n3.csv"] = "\xEF\xBB\xBF" + files["n3.csv"];
  files["n5.csv"] = Csv({"12,31,B,,1999,大晦日"}, "\n");
  files["cal.ics"] =
      Calendar({Event("one", ";VALUE=DATE:20240704", "独立記念日"),
                Event("yearly", ";VALUE=DATE:19680229", "閏日", "RRULE:FREQ=YEARLY\r\n"),
                Event("timed", ":20240705T100000Z", "meeting")});
  files["people/a.ics"] = Calendar({Event("folder", ";VALUE=DATE:20001111", "folder note")});
  files["people/b.vcf"] =
      "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:山田 花子\r\nN:山田;花子;;;\r\nBDAY:1980-03-03\r\n"
      "END:VCARD\r\n";
  return files;
}

std::vector<std::string> TenCsvFiles() {
  std::vector<std::string> names;
  for (int k = 1; k <= 10; ++k)
    names.push_back(std::string("n").append(std::to_string(k)) + ".csv");
  return names;
}

// The same outcome: status, messages, book and every file.
void ExpectSame(const Outcome& windows, const Outcome& posix) {
  EXPECT_EQ(windows.status, posix.status);
  EXPECT_EQ(windows.out, posix.out);
  EXPECT_EQ(windows.console, posix.console);
  EXPECT_TRUE(windows.file == posix.file) << "the books differ";
  EXPECT_EQ(NamesOf(windows.files), NamesOf(posix.files));
}

// The import of many files in one run, of a calendar file and of a folder; a run whose last file
// is wrong adds nothing; --merge then finds nothing new.
TEST_F(SameAsPosix, ImportOfManyFilesACalendarAndAFolder) {
  std::vector<std::string> with_a_fault = TenCsvFiles();
  with_a_fault.push_back("bad.csv");
  std::vector<std::string> everything = TenCsvFiles();
  everything.insert(everything.end(), {"cal.ics", "people"});
  const std::vector<std::string> merge_all = [&] {
    std::vector<std::string> words = {"--merge"};
    words.insert(words.end(), everything.begin(), everything.end());
    return words;
  }();
  const struct {
    const char* name;
    std::vector<std::string> args;
    int status;
  } runs[] = {
      {"ten CSV files", TenCsvFiles(), 0}, {"a calendar file", {"cal.ics"}, 0},
      {"a folder", {"people"}, 0},         {"a wrong file last", with_a_fault, 1},
      {"merged again", merge_all, 0},
  };
  TempDir posix_dir, windows_dir;
  for (const TempDir* dir : {&posix_dir, &windows_dir}) {
    ASSERT_TRUE(WriteFileBytes(dir->File("KALVET.DAT"), StartingBook()));
    PutFiles(dir->path(), ImportInputs());
    PutFiles(dir->path(), {{"bad.csv", Csv({"2,30,A,,2000,no such day"})}});
  }
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    const std::optional<std::string> before = ReadFileBytes(posix_dir.File("KALVET.DAT"));
    const Outcome posix = RunCompanionIn(posix_dir.path(), "kalvet-import", run.args, false);
    const Outcome windows = RunCompanionIn(windows_dir.path(), "kalvet-import", run.args, true);
    EXPECT_EQ(posix.status, run.status) << posix.console;
    ExpectSame(windows, posix);
    EXPECT_EQ(posix.file != before, run.status == 0 && run.args[0] != "--merge");
  }
}

// The calendar folder as the sync leaves it, but for the stamps of the time it ran and the record
// of the last sync (which names the book by its file's identity): the events as files.
Files EventsIn(const Outcome& outcome) {
  Files events;
  for (const auto& [name, bytes] : outcome.files) {
    if (name.rfind("cal/", 0) != 0 || name.find(".ics") == std::string::npos) continue;
    std::string kept;
    size_t at = 0;
    while (at < bytes.size()) {
      size_t end = bytes.find('\n', at);
      end = end == std::string::npos ? bytes.size() : end + 1;
      const std::string line = bytes.substr(at, end - at);
      if (line.rfind("DTSTAMP:", 0) != 0) kept += line;
      at = end;
    }
    events[name] = kept;
  }
  return events;
}

// Each file of the folder with its identity and time of change: what tells that none was written.
std::string Stamps(const std::string& dir) {
  std::string stamps;
  for (const auto& [name, bytes] : FilesIn(dir)) {
    struct stat status;
    if (stat((dir + "/" + name).c_str(), &status) != 0) continue;
    stamps += name + " " + std::to_string(status.st_ino) + " " +
              std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec) +
              "\n";
  }
  return stamps;
}

// A first sync into an empty folder, a change on each side (a note added in the book; in the
// folder an event added, one changed and one deleted), and a sync with nothing changed, which
// writes no file.
TEST_F(SameAsPosix, SyncBothWaysAndARerunThatChangesNothing) {
  TempDir posix_dir, windows_dir;
  const TempDir* dirs[] = {&posix_dir, &windows_dir};
  for (const TempDir* dir : dirs) {
    ASSERT_TRUE(WriteFileBytes(dir->File("KALVET.DAT"), StartingBook()));
    std::filesystem::create_directory(dir->File("cal"));
  }
  const auto sync_both = [&](const char* step) {
    SCOPED_TRACE(step);
    const Outcome posix = RunCompanionIn(posix_dir.path(), "kalvet-sync", {"cal"}, false);
    const Outcome windows = RunCompanionIn(windows_dir.path(), "kalvet-sync", {"cal"}, true);
    EXPECT_EQ(posix.status, 0) << posix.console;
    ExpectSame(windows, posix);
    EXPECT_EQ(EventsIn(windows), EventsIn(posix));
    EXPECT_EQ(windows.files.count("cal/.kalvet-sync"), 1u);
    return posix;
  };
  const Outcome first = sync_both("the first sync");
  const Files events = EventsIn(first);
  ASSERT_EQ(events.size(), 3u);

  // The change on each side, the same in both directories, the book's by each build's kalvet.
  const std::string changed = events.begin()->first;
  const std::string deleted = std::next(events.begin())->first;
  for (const TempDir* dir : dirs) {
    const bool windows = dir == &windows_dir;
    EXPECT_EQ(RunIn(dir->path(), {{"A20000704:独立"}}, windows).status, 0);
    std::string event = ReadFileBytes(dir->path() + "/" + changed).value_or("");
    const size_t summary = event.find("SUMMARY:");
    ASSERT_NE(summary, std::string::npos);
    event.insert(summary + 8, "changed ");
    ASSERT_TRUE(WriteFileBytes(dir->path() + "/" + changed, event));
    ASSERT_TRUE(std::filesystem::remove(dir->path() + "/" + deleted));
    PutFiles(dir->path(),
             {{"cal/new.ics", Calendar({Event("new", ";VALUE=DATE:19901224", "前夜")})}});
  }
  const Outcome second = sync_both("a change on each side");
  EXPECT_NE(second.file, first.file);
  EXPECT_NE(EventsIn(second), events);

  const std::string posix_stamps = Stamps(posix_dir.path());
  const std::string windows_stamps = Stamps(windows_dir.path());
  const Outcome third = sync_both("nothing changed");
  EXPECT_TRUE(third.file == second.file);
  EXPECT_EQ(third.files, second.files);
  EXPECT_EQ(Stamps(posix_dir.path()), posix_stamps);
  EXPECT_EQ(Stamps(windows_dir.path()), windows_stamps);
}

// kalvet-export.exe in Japanese where LANG says Japanese (the Unix locale that wine takes its code
// page from installed), or where the user's language for the interface is Japanese with no LANG
// in the program's environment; English elsewhere. The POSIX program in a Shift_JIS locale writes
// the same bytes: Windows writes its messages in the ANSI code page, 932.
TEST_F(SameAsPosix, CompanionMessagesInJapanese) {
  const auto utf8_locale = JapaneseLocaleDir("UTF-8");
  if (!utf8_locale) KALVET_SKIP() << "cannot build the locale ja_JP.UTF-8 with localedef";
  TempDir dir;
  RunOptions posix;
  posix.terminal = false;
  posix.dir = dir.path();
  posix.program = KALVET_EXPORT_BINARY;
  posix.args = {"missing.dat"};
  posix.env = {{"LOCPATH", locales_}, {"LC_ALL", "ja_JP.SJIS"}, {"LANGUAGE", ""}};
  const Outcome japanese = Finished(posix, false);
  EXPECT_EQ(japanese.status, 1);
  EXPECT_EQ(Utf8(japanese.console),
            "kalvet-export: missing.dat: 開けません: ファイルがありません\n");
  posix.env = {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", ""}};
  const Outcome english = Finished(posix, false);

  const std::string exe = WindowsProgram("kalvet-export");
  // The same program as cmd names it: wine's drive Z: is the Unix root.
  std::string exe_for_cmd = "Z:" + exe;
  for (char& c : exe_for_cmd) c = c == '/' ? '\\' : c;
  const struct {
    const char* name;
    RunOptions options;
    const Outcome& expected;
  } cases[] = {
      {"LANG",
       UnderWine(exe, {"missing.dat"},
                 {{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}, {"LOCPATH", *utf8_locale}}),
       japanese},
      {"LC_ALL",
       UnderWine(exe, {"missing.dat"}, {{"LC_ALL", "ja_JP.UTF-8"}, {"LOCPATH", *utf8_locale}}),
       japanese},
      // wine takes the language of the interface from the Unix locale; cmd takes LANG out of the
      // program's own environment.
      {"the interface's language",
       UnderWine("cmd", {"/c", "set LANG=&& " + exe_for_cmd, "missing.dat"},
                 {{"LC_ALL", ""}, {"LANG", "ja_JP.UTF-8"}, {"LOCPATH", *utf8_locale}}),
       japanese},
      {"C.UTF-8", UnderWine(exe, {"missing.dat"}), english},
      {"English interface, no LANG",
       UnderWine("cmd", {"/c", "set LANG=&& " + exe_for_cmd, "missing.dat"},
                 {{"LC_ALL", ""}, {"LANG", "C.UTF-8"}}),
       english},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions options = c.options;
    options.dir = dir.path();
    const Outcome windows = Finished(options, true);
    EXPECT_EQ(windows.status, c.expected.status);
    EXPECT_EQ(windows.console, c.expected.console);
  }
  // The help, on standard output, in the same character set as the messages: CP932 by the
  // program's own table, as the POSIX program writes it from its built-in catalogue (where the
  // locale is not installed; gettext's conversion to Shift_JIS would make the full-width tilde a
  // "~").
  posix.args = {"--help"};
  posix.env = {{"LOCPATH", dir.path()}, {"LC_ALL", "ja_JP.SJIS"}, {"LANGUAGE", ""}};
  const Outcome help = Finished(posix, false);
  RunOptions options =
      UnderWine(exe, {"--help"}, {{"LC_ALL", "ja_JP.UTF-8"}, {"LOCPATH", *utf8_locale}});
  options.dir = dir.path();
  const Outcome windows_help = Finished(options, true);
  EXPECT_EQ(windows_help.status, 0);
  EXPECT_NE(Utf8(help.out).find("使い方: kalvet-export"), std::string::npos);
  EXPECT_EQ(windows_help.out, help.out);
}

}  // namespace
}  // namespace kalvet_test
