// The data file layer's tests through its system-call seam: the call to fail, the descriptors
// followed, and a fixture that works in a directory of its own. Each test file has its own copy.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "platform/file.h"
#include "platform/system_calls-posix.h"
#include "support/call_fault.h"

namespace {

// The call to fail, its error an errno; every descriptor that open gives and close takes back is
// followed.
kalvet_test::CallFault<int> fault;
// Holds only descriptors opened through the wrappers. Files that a test opens with real.open stay
// out, so an empty set shows that the layer closed what it opened.
std::set<int> open_descriptors;
// Filled by SetUp before the wrappers go in. Wrappers and tests call through it to reach the
// system without meeting the armed fault.
SystemCalls real;

bool Hit(const char* call) {
  return fault.Hit(call);
}

// The wrappers are matched to the members of SystemCalls by position, so their order must follow
// its declaration. They capture nothing and read the globals fault and real at each call.
SystemCalls Faulty() {
  return {
      [](const char* path, int flags, mode_t mode) {
        // The comma expression sets errno and yields -1 without making the real call, so no
        // descriptor exists to be recorded.
        if (Hit("open")) return errno = fault.error, -1;
        const int fd = real.open(path, flags, mode);
        if (fd >= 0) open_descriptors.insert(fd);
        return fd;
      },
      [](int fd, int command, int argument) {
        if (Hit("fcntl")) return errno = fault.error, -1;
        return real.fcntl(fd, command, argument);
      },
      [](int fd, int operation) {
        if (Hit("flock")) return errno = fault.error, -1;
        return real.flock(fd, operation);
      },
      [](int fd, struct stat* status) {
        if (Hit("fstat")) return errno = fault.error, -1;
        return real.fstat(fd, status);
      },
      [](int fd, off_t length) {
        if (Hit("ftruncate")) return errno = fault.error, -1;
        return real.ftruncate(fd, length);
      },
      [](int fd, off_t offset, int whence) {
        // The typed -1 gives both returns the type off_t, which the lambda's deduced return type
        // requires.
        if (Hit("lseek")) return errno = fault.error, off_t{-1};
        return real.lseek(fd, offset, whence);
      },
      [](int fd, void* buffer, size_t length) {
        // An armed error of 0 gives a read of 0 bytes, which is end of file and not a failure.
        if (Hit("read")) return fault.error == 0 ? ssize_t{0} : (errno = fault.error, -1);
        return real.read(fd, buffer, length);
      },
      [](int fd, const void* buffer, size_t length) {
        // Here an error of 0 means a write that takes no bytes.
        if (Hit("write")) return fault.error == 0 ? ssize_t{0} : (errno = fault.error, -1);
        // Partial transfers are continued: give at most 100 bytes at a time.
        return real.write(fd, buffer, length < 100 ? length : 100);
      },
      [](int fd) {
        if (Hit("fdatasync")) return errno = fault.error, -1;
        return real.fdatasync(fd);
      },
      [](int fd) {
        if (Hit("fsync")) return errno = fault.error, -1;
        return real.fsync(fd);
      },
      [](int fd) {
        open_descriptors.erase(fd);
        // The real close comes before the fault, so a close reported as failed still frees the
        // descriptor, and errno is set last.
        const int closed = real.close(fd);
        if (Hit("close")) return errno = fault.error, -1;
        return closed;
      },
      [](const char* path) {
        if (Hit("unlink")) return errno = fault.error, -1;
        return real.unlink(path);
      },
      [](int fd, mode_t mode) {
        if (Hit("fchmod")) return errno = fault.error, -1;
        return real.fchmod(fd, mode);
      },
      [](int fd, uid_t owner, gid_t group) {
        if (Hit("fchown")) return errno = fault.error, -1;
        return real.fchown(fd, owner, group);
      },
      [](const char* path, struct stat* status) {
        if (Hit("lstat")) return errno = fault.error, -1;
        return real.lstat(path, status);
      },
      [](const char* path, char* target, size_t capacity) {
        if (Hit("readlink")) return errno = fault.error, ssize_t{-1};
        return real.readlink(path, target, capacity);
      },
      [](const char* path, struct stat* status) {
        if (Hit("stat")) return errno = fault.error, -1;
        return real.stat(path, status);
      },
      [](const char* from, const char* to) {
        if (Hit("rename")) return errno = fault.error, -1;
        return real.rename(from, to);
      },
  };
}

class FileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    // An array, because mkdtemp writes the chosen name over the X's.
    char pattern[] = "/tmp/kalvet-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // Must precede the replacement: saved afterwards, real would hold the wrappers, which would
    // then call themselves without end.
    real = FileSystemCalls;
    FileSystemCalls = Faulty();
    open_descriptors.clear();
  }
  void TearDown() override {
    FileSystemCalls = real;
    EXPECT_EQ(chdir(cwd_), 0);
    // A full path, since the working directory is already restored. rmdir removes only an empty
    // directory, so a test must itself remove any other name it makes.
    unlink((dir_ + "/BOOK").c_str());
    rmdir(dir_.c_str());
  }

  // Replaces the whole fault. A name that no wrapper passes to Hit, such as "none", matches no
  // call.
  void Arm(const char* call, int nth, int error) { fault = {call, nth, error, 0}; }

  // A file of the given bytes in the test's directory.
  void MakeFile(const std::string& bytes) {
    // Going through real leaves the armed fault untouched and avoids the wrapper's limit of 100
    // bytes a write.
    const int fd = real.open("BOOK", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(real.write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    real.close(fd);
  }

  std::string dir_;
  char cwd_[4096];
};

}  // namespace
