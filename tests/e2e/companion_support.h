// What the end-to-end tests of kalvet-export and kalvet-import share: a directory with a book,
// made by kalvet's own commands or byte by byte, runs of the three programs in it, and the
// locales and message catalogues that the tests of character sets and messages need.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace kalvet_test {

// A locale built with localedef from ja_JP and a character map, once per process, in a directory
// to use as LOCPATH; nothing when localedef is missing or fails.
inline std::optional<std::string> JapaneseLocaleDir(const std::string& charmap) {
  struct Built {
    std::unique_ptr<TempDir> dir;
    bool ok = false;
  };
  static std::map<std::string, Built> built;
  auto found = built.find(charmap);
  if (found == built.end()) {
    Built b;
    b.dir = std::make_unique<TempDir>();
    const std::string target = b.dir->File("ja_JP." + charmap);
    const pid_t pid = fork();
    if (pid == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 1);
      dup2(null, 2);
      execlp("localedef", "localedef", "-f", charmap.c_str(), "-i", "ja_JP", target.c_str(),
             static_cast<char*>(nullptr));
      _exit(127);
    }
    int wait_status = 0;
    if (pid > 0 && waitpid(pid, &wait_status, 0) == pid && WIFEXITED(wait_status)) {
      // Status 1 only warns (Shift_JIS is not ASCII compatible); the locale is built.
      struct stat info {};
      b.ok = WEXITSTATUS(wait_status) <= 1 && stat((target + "/LC_CTYPE").c_str(), &info) == 0;
    }
    found = built.emplace(charmap, std::move(b)).first;
  }
  if (!found->second.ok) return std::nullopt;
  return found->second.dir->path();
}

// The environment of a Japanese locale with the build's message catalogues, or nothing.
inline std::optional<Env> JapaneseEnv(const std::string& charmap) {
  const auto dir = JapaneseLocaleDir(charmap);
  if (!dir) return std::nullopt;
  return Env{{"LOCPATH", *dir},
             {"LC_ALL", "ja_JP." + charmap},
             {"KALVET_LOCALEDIR", KALVET_CATALOGUE_DIR}};
}

// Root may read and write any file; the tests of unreadable and read-only books run the program
// without that power.
inline bool RunsAsRoot() {
  return geteuid() == 0;
}

class CompanionTest : public ::testing::Test {
 protected:
  // kalvet itself, which must succeed.
  void Kalvet(const std::vector<std::string>& args) {
    const RunResult result = RunChecked(dir_.path(), args);
    ASSERT_EQ(result.status, 0) << args[0] << ": " << result.console;
  }

  // A new book with the notes added by kalvet's add command, in order.
  void MakeBook(const std::vector<std::string>& adds) {
    Kalvet({"NEW"});
    for (const std::string& add : adds) Kalvet({add});
  }

  // A companion command without a terminal, standard input from stdin_data; env adds to the
  // UTF-8 locale of every run. With powerless set, root runs it without the power to read and
  // write every file.
  RunResult Tool(const std::string& program, std::vector<std::string> args,
                 const std::string& stdin_data = "", const Env& env = {}, bool powerless = false) {
    RunOptions options;
    options.program = program;
    options.args = std::move(args);
    if (powerless && RunsAsRoot()) {
      options.args.insert(options.args.begin(),
                          {"--inh-caps=-all", "--bounding-set=-all", program});
      options.program = "/usr/bin/setpriv";
    }
    options.dir = dir_.path();
    options.env = env;
    options.terminal = false;
    options.stdin_data = stdin_data;
    return RunChecked(std::move(options));
  }

  RunResult Export(std::vector<std::string> args = {}, const Env& env = {}) {
    return Tool(KALVET_EXPORT_BINARY, std::move(args), "", env);
  }
  RunResult Import(const std::string& csv, std::vector<std::string> args = {},
                   const Env& env = {}) {
    return Tool(KALVET_IMPORT_BINARY, std::move(args), csv, env);
  }

  std::string Book() const { return File("KALVET.DAT"); }
  std::string File(const std::string& name) const {
    return ReadFileBytes(dir_.File(name)).value_or("<missing>");
  }
  void SetBook(const std::string& bytes) {
    ASSERT_TRUE(WriteFileBytes(dir_.File("KALVET.DAT"), bytes));
  }

  TempDir dir_;
};

// The meaningful bytes of a book's slot: the category; for an occupied slot the year, the text
// length and the text. An empty slot's other bytes are whatever its last note left.
inline std::string MeaningOf(const std::string& slot) {
  if (slot[0] == 0) return std::string(1, '\0');
  const size_t length = static_cast<unsigned char>(slot[3]);
  return slot.substr(0, 4) + slot.substr(4, length);
}

// Where two books differ in meaning, slot by slot: "" when they hold the same notes in the same
// slots.
inline std::string MeaningfulDifferences(const std::string& a, const std::string& b) {
  if (a.size() < kFileSize || b.size() < kFileSize) return "a book is too short";
  std::string differences;
  for (size_t day = 0; day < 366; ++day) {
    for (size_t slot = 0; slot < 20; ++slot) {
      const size_t at = day * kRecordSize + slot * kSlotSize;
      if (MeaningOf(a.substr(at, kSlotSize)) != MeaningOf(b.substr(at, kSlotSize))) {
        differences += "day " + std::to_string(day) + " slot " + std::to_string(slot + 1) + "; ";
      }
    }
  }
  return differences;
}

}  // namespace kalvet_test
