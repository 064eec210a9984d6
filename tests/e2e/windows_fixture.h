// The Windows build against the POSIX build, as the Windows suites run them: the commands by both
// builds, without a console, each in a directory of its own, and what they leave there.
//
// The Windows programs run under wine: KALVET_WINDOWS_PROGRAM names kalvet.exe, beside which the
// companions' .exe files lie, and wine runs in the prefix that WINEPREFIX names
// (tools/check-windows sets both and prepares the prefix), else in wine's default prefix. Without
// KALVET_WINDOWS_PROGRAM or wine the tests skip. Wine runs without address space randomization
// (setarch -R), as tools/check-windows runs it: with it, now and then a library lands where wine
// maps its shared user data, and wine fails to start at all ("failed to map the shared user data",
// status 1, nothing shown).
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "japanese_locales.h"
#include "pty_harness.h"
#include "support/records.h"
#include "support/skip.h"
#include "test_files.h"

namespace kalvet_test {

// Text converted whole from one character set to another.
inline std::string Converted(const std::string& text, const char* to, const char* from) {
  const iconv_t convert = iconv_open(to, from);
  EXPECT_NE(convert, reinterpret_cast<iconv_t>(-1));
  std::string out(3 * text.size() + 1, '\0');
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  char* target = out.data();
  size_t target_left = out.size();
  EXPECT_NE(iconv(convert, &in, &in_left, &target, &target_left), static_cast<size_t>(-1)) << text;
  iconv_close(convert);
  out.resize(out.size() - target_left);
  return out;
}

inline std::string Cp932(const std::string& utf8) {
  return Converted(utf8, "CP932", "UTF-8");
}

inline std::string Utf8(const std::string& cp932) {
  return Converted(cp932, "UTF-8", "CP932");
}

// One command as the user types it: words in UTF-8, for POSIX the same words as CP932, and the
// keys for the question. A POSIX build in a Shift_JIS locale takes every byte as it is, so a word
// that must fail to convert is given to it in a UTF-8 locale instead; what it shows is then
// compared with the Windows build's CP932 shown in UTF-8.
struct Command {
  std::vector<std::string> words;
  std::string keys = "";
  bool posix_in_utf8 = false;
};

// What a run gives and leaves: its status, its standard output and error, the data file, and the
// files of its directory (a leftover journal among them), by name.
struct Outcome {
  int status = -1;
  std::string out;
  std::string console;
  std::optional<std::string> file;
  std::map<std::string, std::string> files;
};

// The files of a directory and of its folders ("folder/name"), by name: what a run has left.
inline std::map<std::string, std::string> FilesIn(const std::string& dir) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(dir, error); !error && it != fs::end(it);
       it.increment(error)) {
    const std::string name = fs::relative(it->path(), dir).generic_string();
    files[name] = it->is_regular_file() ? ReadFileBytes(it->path().string()).value_or("") : "/";
  }
  return files;
}

// The names alone, for a message that shows which file is missing or left over.
inline std::string NamesOf(const std::map<std::string, std::string>& files) {
  std::string names;
  for (const auto& [name, bytes] : files) names += name + " ";
  return names;
}

class SameAsPosix : public ::testing::Test {
 protected:
  // One wine server, with the services that wine starts in every prefix, for all the runs. Were
  // the services started by one of the runs, they would inherit its standard output and error
  // and keep them open long after the run. A prefix named by WINEPREFIX is taken as prepared so
  // (tools/check-windows does it); the default prefix is prepared here.
  static void SetUpTestSuite() {
    if (std::getenv("KALVET_WINDOWS_PROGRAM") == nullptr || !FindInPath("wine")) return;
    if (std::getenv("WINEPREFIX") != nullptr) return;
    [[maybe_unused]] const int ignored =
        std::system("wineserver -p 60 >/dev/null 2>&1; wine wineboot </dev/null >/dev/null 2>&1");
  }

  void SetUp() override {
    const char* program = std::getenv("KALVET_WINDOWS_PROGRAM");
    if (program == nullptr || *program == '\0') {
      KALVET_SKIP() << "KALVET_WINDOWS_PROGRAM names no kalvet.exe (tools/check sets it)";
    }
    windows_program_ = program;
    const auto wine = FindInPath("wine");
    if (!wine) KALVET_SKIP() << "wine is not installed";
    wine_ = *wine;
    setarch_ = FindInPath("setarch").value_or("");
    const auto locales = ShiftJisLocaleDir();
    if (!locales) KALVET_SKIP() << "no Shift_JIS locale (localedef and the locales package)";
    locales_ = *locales;
  }

  // The Windows program of that name ("kalvet-import"), beside kalvet.exe.
  std::string WindowsProgram(const std::string& name) const {
    const size_t slash = windows_program_.find_last_of('/');
    const std::string folder =
        slash == std::string::npos ? std::string() : windows_program_.substr(0, slash + 1);
    return folder + name + ".exe";
  }

  // A run of the Windows program under wine, with no console, in a C.UTF-8 locale unless the
  // environment given says another.
  RunOptions UnderWine(const std::string& exe, const std::vector<std::string>& args,
                       const std::vector<std::pair<std::string, std::string>>& env = {}) const {
    RunOptions options;
    options.terminal = false;
    options.program = setarch_.empty() ? wine_ : setarch_;
    options.args = {exe};
    if (!setarch_.empty()) options.args.insert(options.args.begin(), {"-R", wine_});
    for (const std::string& arg : args) options.args.push_back(arg);
    options.env = {{"LC_ALL", "C.UTF-8"}, {"WINEDEBUG", "-all"}};
    for (const auto& variable : env) options.env.push_back(variable);
    return options;
  }

  Outcome Finished(const RunOptions& options, bool windows) {
    const RunResult result = kalvet_test::Run(options);
    EXPECT_EQ(result.harness_error, "") << (windows ? "windows" : "posix");
    EXPECT_FALSE(result.timed_out) << (windows ? "windows" : "posix");
    return {result.status, result.out, result.err, ReadFileBytes(options.dir + "/KALVET.DAT"),
            FilesIn(options.dir)};
  }

  Outcome RunIn(const std::string& dir, const Command& command, bool windows) {
    RunOptions options;
    if (windows) {
      options = UnderWine(windows_program_, command.words);
    } else {
      options.terminal = false;
      options.program = KALVET_BINARY;
      if (command.posix_in_utf8) {
        options.args = command.words;
        options.env = {{"LC_ALL", "C.UTF-8"}};
      } else {
        for (const std::string& word : command.words) options.args.push_back(Cp932(word));
        options.env = {{"LOCPATH", locales_}, {"LC_ALL", "ja_JP.SJIS"}};
      }
    }
    options.dir = dir;
    options.stdin_data = command.keys;
    options.timeout_ms = 60000;
    return Finished(options, windows);
  }

  // A companion ("kalvet-import") by either build in dir, in a C.UTF-8 locale: files are read and
  // written in UTF-8 by both.
  Outcome RunCompanionIn(const std::string& dir, const std::string& name,
                         const std::vector<std::string>& args, bool windows) {
    RunOptions options;
    if (windows) {
      options = UnderWine(WindowsProgram(name), args);
    } else {
      options.terminal = false;
      options.program = PosixCompanion(name);
      options.args = args;
      options.env = {{"LC_ALL", "C.UTF-8"}, {"LANGUAGE", ""}};
    }
    options.dir = dir;
    options.timeout_ms = 60000;
    return Finished(options, windows);
  }

  static std::string PosixCompanion(const std::string& name) {
    if (name == "kalvet-import") return KALVET_IMPORT_BINARY;
    if (name == "kalvet-sync") return KALVET_SYNC_BINARY;
    return KALVET_EXPORT_BINARY;
  }

  // Runs the command by both builds, each in a directory that holds the given data file (none
  // when absent), and expects the same outcome, the same files left among them; returns the POSIX
  // build's.
  Outcome BothRun(const Command& command, const std::optional<std::string>& file) {
    TempDir posix_dir, windows_dir;
    if (file) {
      EXPECT_TRUE(WriteFileBytes(posix_dir.File("KALVET.DAT"), *file));
      EXPECT_TRUE(WriteFileBytes(windows_dir.File("KALVET.DAT"), *file));
    }
    const Outcome posix = RunIn(posix_dir.path(), command, false);
    const Outcome windows = RunIn(windows_dir.path(), command, true);
    EXPECT_EQ(windows.status, posix.status);
    EXPECT_EQ(windows.out, posix.out);
    EXPECT_EQ(command.posix_in_utf8 ? Utf8(windows.console) : windows.console, posix.console);
    EXPECT_TRUE(windows.file == posix.file) << "the data files differ";
    EXPECT_EQ(NamesOf(windows.files), NamesOf(posix.files));
    return posix;
  }

  std::string windows_program_;
  std::string wine_;
  std::string setarch_;  // empty: wine runs as it is
  std::string locales_;
};

}  // namespace kalvet_test
