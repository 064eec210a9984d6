#include "japanese_locales.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <utility>

#include "test_files.h"

namespace kalvet_test {

namespace {

// A directory holding a locale built with localedef, and whether the build succeeded.
struct BuiltLocale {
  std::unique_ptr<TempDir> dir;
  bool ok = false;
};

BuiltLocale BuildLocale(const std::string& charmap, const std::string& name) {
  BuiltLocale built;
  built.dir = std::make_unique<TempDir>();
  const std::string target = built.dir->File(name);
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
  if (pid > 0 && waitpid(pid, &wait_status, 0) == pid) {
    // Status 1 only warns, as for Shift_JIS, which is not ASCII compatible; the locale is built.
    const bool built_or_warned = WIFEXITED(wait_status) && WEXITSTATUS(wait_status) <= 1;
    struct stat info {};
    built.ok = built_or_warned && stat((target + "/LC_CTYPE").c_str(), &info) == 0;
  }
  return built;
}

}  // namespace

std::optional<std::string> LocaleDir(const std::string& charmap, const std::string& name) {
  // Built once for each locale and kept, with its directory, until the process ends.
  static std::mutex mutex;
  static std::map<std::pair<std::string, std::string>, BuiltLocale> built;
  const std::lock_guard<std::mutex> lock(mutex);
  auto found = built.find({charmap, name});
  if (found == built.end()) {
    found = built.emplace(std::pair{charmap, name}, BuildLocale(charmap, name)).first;
  }
  if (!found->second.ok) return std::nullopt;
  return found->second.dir->path();
}

std::optional<std::string> JapaneseLocaleDir(const std::string& charmap) {
  return LocaleDir(charmap, "ja_JP." + charmap);
}

std::optional<std::string> ShiftJisLocaleDir() {
  return LocaleDir("SHIFT_JIS", "ja_JP.SJIS");
}

std::optional<std::string> EucJpLocaleDir() {
  return LocaleDir("EUC-JP", "ja_JP.eucJP");
}

}  // namespace kalvet_test
