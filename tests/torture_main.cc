// Kills real runs of kalvet with SIGKILL at random instants and counts the days left torn.
//
//   kalvet-torture [--runs=N] [--seed=S] [--max-delay-us=D] [--kalvet=PATH]
//
// Each round adds a note to May 1 (whose record crosses a 4 KiB page boundary) or deletes one,
// kills the run after a random delay of 0 to D microseconds, then lists the day, which repairs
// what the kill left. The whole book must then be either as it was before the round or as the
// same command leaves it when it runs to its end (run on a copy, to know the bytes). Prints the
// counts; exits 1 if any round left something else, or a journal behind.
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr size_t kRecordSize = 1280;
constexpr size_t kMay1 = 121;

std::string kalvet = KALVET_BINARY;

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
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

int NotesOfMay1(const std::string& book) {
  int count = 0;
  for (size_t slot = 0; slot < 20; ++slot) count += book[kMay1 * kRecordSize + slot * 64] != 0;
  return count;
}

const char* Value(const char* arg, const char* name) {
  const size_t length = strlen(name);
  return strncmp(arg, name, length) == 0 ? arg + length : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 300;
  unsigned long seed = 20260501;
  long max_delay_us = 3000;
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

  char pattern[] = "/tmp/kalvet-torture-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 2;
  const std::string root = pattern;
  const std::string book_dir = root + "/book", copy_dir = root + "/copy";
  const std::string keys = root + "/keys";
  mkdir(book_dir.c_str(), 0755);
  mkdir(copy_dir.c_str(), 0755);
  WriteAll(keys, "y");
  RunToEnd(book_dir, "NEW", keys);
  for (int i = 0; i < 12; ++i) RunToEnd(book_dir, "B19500501:note " + std::to_string(i), keys);

  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  long killed = 0, old_left = 0, new_left = 0, torn = 0, journals = 0;
  for (long round = 0; round < runs; ++round) {
    const std::string before = ReadAll(book_dir + "/KALVET.DAT");
    const int notes = NotesOfMay1(before);
    std::string word;
    if (notes < 2 || (notes < 20 && random() % 2 == 0)) {
      word = std::string(1, "ABC"[random() % 3]) + std::to_string(1000 + random() % 9000) +
             "0501:round " + std::to_string(round);
    } else {
      word = "D0501," + std::to_string(1 + random() % static_cast<unsigned>(notes));
    }
    // The bytes the command leaves when nothing stops it.
    WriteAll(copy_dir + "/KALVET.DAT", before);
    RunToEnd(copy_dir, word, keys);
    const std::string after = ReadAll(copy_dir + "/KALVET.DAT");

    const pid_t pid = Start(book_dir, word, keys);
    const long delay = std::uniform_int_distribution<long>(0, max_delay_us)(random);
    const timespec pause = {delay / 1000000, (delay % 1000000) * 1000};
    nanosleep(&pause, nullptr);
    kill(pid, SIGKILL);
    killed += Finish(pid) == 128 + SIGKILL;

    RunToEnd(book_dir, "R0501", keys);
    if (access((book_dir + "/KALVET.JNL").c_str(), F_OK) == 0) ++journals;
    const std::string now = ReadAll(book_dir + "/KALVET.DAT");
    if (now == before) {
      ++old_left;
    } else if (now == after) {
      ++new_left;
    } else {
      ++torn;
      WriteAll(root + "/torn-" + std::to_string(round), now);
      fprintf(stderr, "round %ld (%s): torn; kept as %s/torn-%ld\n", round, word.c_str(),
              root.c_str(), round);
    }
  }
  printf(
      "%ld runs, %ld killed: %ld left the day as it was, %ld as the command meant, %ld torn, "
      "%ld journals left\n",
      runs, killed, old_left, new_left, torn, journals);
  if (torn == 0 && journals == 0) {
    std::string command = "rm -rf '" + root + "'";
    if (system(command.c_str()) != 0) return 2;
  }
  return torn == 0 && journals == 0 ? 0 : 1;
}
