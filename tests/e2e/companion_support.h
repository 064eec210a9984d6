// What the end-to-end tests of kalvet-export and kalvet-import share: a directory with a book,
// made by kalvet's own commands or byte by byte, runs of the three programs in it, and the
// locales and message catalogues that the tests of character sets and messages need.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "e2e_support.h"

namespace kalvet_test {

// The environment of a Japanese locale with the build's message catalogues, or nothing.
inline std::optional<Env> JapaneseEnv(const std::string& charmap) {
  const auto dir = JapaneseLocaleDir(charmap);
  if (!dir) return std::nullopt;
  return Env{{"LOCPATH", *dir},
             {"LC_ALL", "ja_JP." + charmap},
             {"KALVET_LOCALEDIR", KALVET_CATALOGUE_DIR}};
}

// What the static build's companion commands say of a character set beyond its tables.
inline std::string NotConverted(const std::string& charset) {
  return "character set '" + charset +
         "' is not converted by this static build, only UTF-8 and CP932 are";
}

// A wrong command line and the message that refuses it.
struct CommandLineRefusal {
  std::vector<std::string> args;
  std::string message;
};

// The character sets that kalvet-export and kalvet-import both refuse for --encoding, alike.
inline std::vector<CommandLineRefusal> EncodingRefusals() {
  return {
      {{"--encoding=UTF-16"},
       kBuiltinCharsetsOnly ? NotConverted("UTF-16")
                            : "character set 'UTF-16' does not write ASCII as ASCII"},
      // Refused before anything is read or written: their ASCII bytes may be other characters.
      {{"--encoding=ISO-2022-JP"},
       kBuiltinCharsetsOnly
           ? NotConverted("ISO-2022-JP")
           : "character set 'ISO-2022-JP' writes other characters with ASCII bytes"},
      {{"--encoding=UTF-7"},
       kBuiltinCharsetsOnly ? NotConverted("UTF-7")
                            : "character set 'UTF-7' does not write ASCII as ASCII"},
  };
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
  // write every file, as the tests of unreadable and read-only books need.
  RunResult Companion(const std::string& program, std::vector<std::string> args,
                      const std::string& stdin_data = "", const Env& env = {},
                      bool powerless = false) {
    RunOptions options;
    options.program = program;
    options.args = std::move(args);
    options.without_capabilities = powerless;
    options.dir = dir_.path();
    options.env = env;
    options.terminal = false;
    options.stdin_data = stdin_data;
    return RunChecked(std::move(options));
  }

  RunResult Export(std::vector<std::string> args = {}, const Env& env = {}) {
    return Companion(KALVET_EXPORT_BINARY, std::move(args), "", env);
  }
  RunResult Import(const std::string& csv, std::vector<std::string> args = {},
                   const Env& env = {}) {
    return Companion(KALVET_IMPORT_BINARY, std::move(args), csv, env);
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
