// The system calls of a run of the fault-injecting build, as its KALVET_TRACE lists them, and the
// steps of a change found among them by what they do, so that a test names the step it breaks
// ("the journal's flush") and not the how-manieth call it happens to be.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_support.h"

namespace kalvet_test {

struct TracedCall {
  std::string call;    // open, write, fdatasync, ...
  int nth = 0;         // among the calls of its name: the N of KALVET_FAULT=CALL:N:ACTION
  std::string file;    // the name the file was opened by
  std::string flags;   // an open's: r, w, c(reate), x (exclusive), n(o link followed), d(irectory)
  int64_t offset = 0;  // a write's, or a truncation's length
  std::string bytes;   // a write's
  std::string target;  // a rename's new name
};

inline std::string FromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  }
  return bytes;
}

inline std::vector<TracedCall> ParseTrace(const std::string& text) {
  std::vector<TracedCall> calls;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    TracedCall call;
    fields >> call.call >> call.nth >> call.file;
    if (call.call == "open") fields >> call.flags;
    if (call.call == "ftruncate") fields >> call.offset;
    if (call.call == "rename") fields >> call.target;
    if (call.call == "write") {
      size_t length = 0;
      std::string hex;
      fields >> call.offset >> length >> hex;
      call.bytes = FromHex(hex);
      EXPECT_EQ(call.bytes.size(), length) << line.substr(0, 80);
    }
    calls.push_back(call);
  }
  return calls;
}

// Runs the fault-injecting build (kalvet's, or the program given) with the options (and any fault
// they set), tracing its calls.
inline RunResult RunTraced(RunOptions options, std::vector<TracedCall>* calls,
                           const std::string& program = KALVET_FAULT_BINARY) {
  const TempDir trace_dir;
  const std::string trace = trace_dir.File("trace");
  options.program = program;
  options.env.push_back({"KALVET_TRACE", trace});
  const RunResult result = RunChecked(options);
  *calls = ParseTrace(ReadFileBytes(trace).value_or(""));
  return result;
}

// A call by its name, its file and, where given, its open flags exactly.
struct CallPattern {
  const char* call;
  const char* file;
  const char* flags = "";
  bool Matches(const TracedCall& traced) const {
    return traced.call == call && traced.file == file && (*flags == '\0' || traced.flags == flags);
  }
};

// A step of a run: the occurrence-th call (from 1; -1 the last) that matches at, among those after
// the first call that matches after (if given) and before the first that matches before after it.
struct StepOf {
  const char* name;
  CallPattern at;
  int occurrence = 1;
  std::optional<CallPattern> after = std::nullopt;
  std::optional<CallPattern> before = std::nullopt;
};

inline std::optional<size_t> FindStep(const std::vector<TracedCall>& calls, const StepOf& step) {
  size_t from = 0;
  size_t to = calls.size();
  if (step.after) {
    while (from < calls.size() && !step.after->Matches(calls[from])) ++from;
    if (from == calls.size()) return std::nullopt;
    ++from;
  }
  if (step.before) {
    to = from;
    while (to < calls.size() && !step.before->Matches(calls[to])) ++to;
  }
  std::vector<size_t> matches;
  for (size_t i = from; i < to; ++i) {
    if (step.at.Matches(calls[i])) matches.push_back(i);
  }
  if (matches.empty()) return std::nullopt;
  if (step.occurrence < 0) return matches.back();
  if (static_cast<size_t>(step.occurrence) > matches.size()) return std::nullopt;
  return matches[static_cast<size_t>(step.occurrence) - 1];
}

// The KALVET_FAULT setting that acts at the step; empty (and a test failure) when the run has no
// such step.
inline std::string FaultAt(const std::vector<TracedCall>& calls, const StepOf& step,
                           const std::string& action) {
  const std::optional<size_t> at = FindStep(calls, step);
  EXPECT_TRUE(at.has_value()) << "no step \"" << step.name << "\" in the trace";
  if (!at) return "";
  return calls[*at].call + ":" + std::to_string(calls[*at].nth) + ":" + action;
}

}  // namespace kalvet_test

namespace kalvet_test {

// The steps of the commands on KALVET.DAT in the current directory, by what they do.
namespace steps {

// The step found only among the calls before the first that matches before.
inline StepOf Before(StepOf step, CallPattern before) {
  step.before = before;
  return step;
}

inline const StepOf kBookOpen{"book open", {"open", "KALVET.DAT"}};
inline const StepOf kBookOpenFlags{"book open's flags", {"fcntl", "KALVET.DAT"}};
inline const StepOf kBookOpenStatus =
    Before({"book open's status", {"fstat", "KALVET.DAT"}}, {"flock", "KALVET.DAT"});
inline const StepOf kBookLock{"book lock", {"flock", "KALVET.DAT"}};
inline const StepOf kTruncation{"truncation", {"ftruncate", "KALVET.DAT"}};
inline const StepOf kJournalStatus{"journal status", {"lstat", "KALVET.JNL"}};
inline const StepOf kRecordRead{"record read", {"read", "KALVET.DAT"}};
inline const StepOf kLastRecordRead{"last record read", {"read", "KALVET.DAT"}, -1};
inline const StepOf kReadPosition =
    Before({"read position", {"lseek", "KALVET.DAT"}}, {"read", "KALVET.DAT"});
inline const StepOf kJournalCreate{"journal create", {"open", "KALVET.JNL", "wcx"}};
inline const StepOf kJournalMode{"journal mode", {"fchmod", "KALVET.JNL"}};
inline const StepOf kJournalWrite{"journal write", {"write", "KALVET.JNL"}};
inline const StepOf kJournalFlush{"journal flush", {"fdatasync", "KALVET.JNL"}};
inline const StepOf kDirectoryFlush{"directory flush", {"fsync", "."}};
inline const StepOf kRecordPosition =
    Before({"record position", {"lseek", "KALVET.DAT"}, -1}, {"write", "KALVET.DAT"});
inline const StepOf kRecordWrite{"record write", {"write", "KALVET.DAT"}};
inline const StepOf kRecordFlushStatus =
    Before({"record flush's status", {"fstat", "KALVET.DAT"}, -1}, {"fdatasync", "KALVET.DAT"});
inline const StepOf kRecordFlush{"record flush", {"fdatasync", "KALVET.DAT"}};
inline const StepOf kJournalRemoval{"journal removal", {"unlink", "KALVET.JNL"}};
inline const StepOf kJournalEnd{"journal's end", {"ftruncate", "KALVET.JNL"}};
inline const StepOf kBookLeadsThere{"book's name looked at", {"stat", "KALVET.DAT"}};
inline const StepOf kNewBookCreate{"new book create", {"open", "KALVET.NEW", "wcx"}};
inline const StepOf kNewBookPosition{"new book position", {"lseek", "KALVET.NEW"}};
inline const StepOf kNewBookWrite{"new book write", {"write", "KALVET.NEW"}};
inline const StepOf kNewBookFlush{"new book flush", {"fdatasync", "KALVET.NEW"}};
inline const StepOf kNewBookRename{"new book in place", {"rename", "KALVET.NEW"}};
inline const StepOf kBookClose{"book close", {"close", "KALVET.DAT"}, -1};

// The step's occurrence-th call instead of its first.
inline StepOf Nth(StepOf step, int occurrence) {
  step.occurrence = occurrence;
  return step;
}
}  // namespace steps

}  // namespace kalvet_test
