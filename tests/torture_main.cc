// Kills real runs of kalvet with SIGKILL at random instants and counts the days left torn.
//
//   kalvet-torture [--runs=N] [--seed=S] [--max-delay-us=D] [--kalvet=PATH]
//
// Each round adds a note to May 1 (whose record crosses a 4 KiB page boundary) or deletes one,
// kills the run after a random delay of 0 to D microseconds, then lists the day, which repairs
// what the kill left. Without --max-delay-us, D is the time that the same command took to run to
// its end in that round, so that the kills fall all over the run however fast the build is. The
// whole book must then be either as it was before the round or as the same command leaves it when
// it runs to its end (run on a copy, to know the bytes). Prints the counts; exits 1 if any round
// left something else or a journal behind, or if the rounds tested nothing (no kill landed, or
// none left the book as it was, or none as the command meant), and 2 if a run that has to succeed
// (the set-up, the run on the copy, the listing after a kill) did not.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <memory>
#include <random>
#include <string>

#include "pty_harness.h"
#include "support/records.h"
#include "test_files.h"

namespace {

using kalvet_test::kFileSize;
using kalvet_test::kMay1;
using kalvet_test::kRecordSize;
using kalvet_test::kSlotSize;
using kalvet_test::ReadFileBytes;
using kalvet_test::TempDir;
using kalvet_test::WriteFileBytes;

std::string kalvet = KALVET_BINARY;

// The book, or nothing when it cannot be read.
std::string Book(const std::string& dir) {
  return ReadFileBytes(dir + "/KALVET.DAT").value_or("");
}

// Starts kalvet in dir with the word, the keys on standard input, nothing shown anywhere.
pid_t Start(const std::string& dir, const std::string& word, const std::string& keys_file) {
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    if (chdir(dir.c_str()) != 0) _exit(90);
    const int in = open(keys_file.c_str(), O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    dup2(in, 0);
    dup2(null, 1);
    dup2(null, 2);
    setenv("LC_ALL", "C.UTF-8", 1);
    execl(kalvet.c_str(), "kalvet", word.c_str(), static_cast<char*>(nullptr));
    _exit(91);
  }
  return pid;
}

int Finish(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

int RunToEnd(const std::string& dir, const std::string& word, const std::string& keys_file) {
  return Finish(Start(dir, word, keys_file));
}

// The notes of May 1, or -1 for a book too short to hold its record.
int NotesOfMay1(const std::string& book) {
  if (book.size() < (kMay1 + 1) * kRecordSize) return -1;
  int count = 0;
  for (size_t slot = 0; slot < 20; ++slot) {
    count += book[kMay1 * kRecordSize + slot * kSlotSize] != 0;
  }
  return count;
}

const char* Value(const char* arg, const char* name) {
  const size_t length = strlen(name);
  return strncmp(arg, name, length) == 0 ? arg + length : nullptr;
}

// Microseconds of a steady clock.
long Microseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000000L + now.tv_nsec / 1000;
}

// A run that had to succeed did not: says so, and the driver stops with status 2.
int Failed(const std::string& what, int status) {
  fprintf(stderr, "kalvet-torture: %s exited with %d\n", what.c_str(), status);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 300;
  unsigned long seed = 20260501;
  long max_delay_us = -1;  // -1: the time the round's command takes on the copy
  for (int i = 1; i < argc; ++i) {
    if (const char* v = Value(argv[i], "--runs=")) {
      runs = atol(v);
    } else if (const char* v2 = Value(argv[i], "--seed=")) {
      seed = strtoul(v2, nullptr, 10);
    } else if (const char* v3 = Value(argv[i], "--max-delay-us=")) {
      max_delay_us = atol(v3);
    } else if (const char* v4 = Value(argv[i], "--kalvet=")) {
      kalvet = v4;
    } else {
      fprintf(stderr, "usage: %s [--runs=N] [--seed=S] [--max-delay-us=D] [--kalvet=PATH]\n",
              argv[0]);
      return 2;
    }
  }

  // Removed at the end unless a round left something to look at.
  auto scratch = std::make_unique<TempDir>();
  const std::string root = scratch->path();
  const std::string book_dir = root + "/book", copy_dir = root + "/copy";
  const std::string keys = root + "/keys";
  if (mkdir(book_dir.c_str(), 0755) != 0 || mkdir(copy_dir.c_str(), 0755) != 0 ||
      !WriteFileBytes(keys, "y")) {
    fprintf(stderr, "kalvet-torture: cannot set up %s\n", root.c_str());
    return 2;
  }
  if (const int status = RunToEnd(book_dir, "NEW", keys); status != 0) {
    return Failed("kalvet NEW", status);
  }
  for (int i = 0; i < 12; ++i) {
    const std::string word = "B19500501:note " + std::to_string(i);
    if (const int status = RunToEnd(book_dir, word, keys); status != 0) {
      return Failed("kalvet " + word, status);
    }
  }
  if (Book(book_dir).size() != kFileSize || NotesOfMay1(Book(book_dir)) != 12) {
    fprintf(stderr, "kalvet-torture: the set-up left no book of %zu bytes with 12 notes on May 1\n",
            kFileSize);
    return 2;
  }

  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  long killed = 0, old_left = 0, new_left = 0, torn = 0, journals = 0;
  for (long round = 0; round < runs; ++round) {
    const std::string before = Book(book_dir);
    const int notes = NotesOfMay1(before);
    if (notes < 0) {
      fprintf(stderr, "kalvet-torture: round %ld: the book is %zu bytes\n", round, before.size());
      return 2;
    }
    std::string word;
    if (notes < 2 || (notes < 20 && random() % 2 == 0)) {
      word = std::string(1, "ABC"[random() % 3]) + std::to_string(1000 + random() % 9000) +
             "0501:round " + std::to_string(round);
    } else {
      word = "D0501," + std::to_string(1 + random() % static_cast<unsigned>(notes));
    }
    // The bytes the command leaves when nothing stops it.
    if (!WriteFileBytes(copy_dir + "/KALVET.DAT", before)) {
      fprintf(stderr, "kalvet-torture: cannot write the copy's book\n");
      return 2;
    }
    const long took_us = Microseconds();
    if (const int status = RunToEnd(copy_dir, word, keys); status != 0) {
      return Failed("kalvet " + word + " on the copy", status);
    }
    const long full_run_us = Microseconds() - took_us;
    const std::string after = Book(copy_dir);
    if (after.size() != kFileSize || after == before) {
      fprintf(stderr, "kalvet-torture: round %ld: kalvet %s left the copy's book %s\n", round,
              word.c_str(), after == before ? "unchanged" : "of another size");
      return 2;
    }

    const pid_t pid = Start(book_dir, word, keys);
    const long delay = std::uniform_int_distribution<long>(
        0, max_delay_us >= 0 ? max_delay_us : full_run_us)(random);
    const timespec pause = {delay / 1000000, (delay % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    killed += Finish(pid) == 128 + SIGKILL;

    if (const int status = RunToEnd(book_dir, "R0501", keys); status != 0) {
      return Failed("kalvet R0501 after the kill", status);
    }
    if (access((book_dir + "/KALVET.JNL").c_str(), F_OK) == 0) ++journals;
    const std::string now = Book(book_dir);
    if (now == before) {
      ++old_left;
    } else if (now == after) {
      ++new_left;
    } else {
      ++torn;
      WriteFileBytes(root + "/torn-" + std::to_string(round), now);
      fprintf(stderr, "round %ld (%s): torn; kept as %s/torn-%ld\n", round, word.c_str(),
              root.c_str(), round);
    }
  }
  printf(
      "%ld runs, %ld killed: %ld left the day as it was, %ld as the command meant, %ld torn, "
      "%ld journals left\n",
      runs, killed, old_left, new_left, torn, journals);
  const bool clean = torn == 0 && journals == 0;
  // What a round left wrong stays for a look: the directory is not removed.
  if (!clean) static_cast<void>(scratch.release());
  // Kills that never land, or that always land before or always after the change, test nothing.
  if (killed == 0 || old_left == 0 || new_left == 0) {
    fprintf(stderr,
            "kalvet-torture: every kill must stop a run and both outcomes must be seen: %ld "
            "killed, %ld left as they were, %ld as meant\n",
            killed, old_left, new_left);
    return 1;
  }
  return clean ? 0 : 1;
}
