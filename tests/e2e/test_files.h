// The tests' own files: a fresh directory removed with what it holds, whole files read and
// written, and the programs found on the PATH.
#pragma once

#include <optional>
#include <string>

namespace kalvet_test {

// A fresh directory under $TMPDIR (else /tmp), removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadFileBytes(const std::string& path);
// Replaces the file with the bytes; false on failure.
bool WriteFileBytes(const std::string& path, const std::string& bytes);

// The first executable of that name in the directories of PATH, or nothing.
std::optional<std::string> FindInPath(const std::string& name);

}  // namespace kalvet_test
