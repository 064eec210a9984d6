// Standard error caught in a file, for the unit tests of the portable code, which include no
// system header of their own.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

namespace kalvet_test {

// Collects what is written to standard error while it lives, in a temporary file.
class StandardErrorCapture {
 public:
  StandardErrorCapture() {
    fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    file_ = tmpfile();
    dup2(fileno(file_), STDERR_FILENO);
  }
  ~StandardErrorCapture() {
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    fclose(file_);
  }
  StandardErrorCapture(const StandardErrorCapture&) = delete;
  StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

  std::string Written() {
    std::string bytes;
    rewind(file_);
    for (int c; (c = fgetc(file_)) != EOF;) bytes += static_cast<char>(c);
    return bytes;
  }

 private:
  int saved_;
  FILE* file_;
};

}  // namespace kalvet_test
