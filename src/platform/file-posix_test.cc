// The data file layer through its system-call seam: each failing call gives its error number,
// interrupted calls are made again, and an open that fails part way leaves no descriptor behind.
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
#include "platform/file_seam-posix_test.h"
#include "platform/system_calls-posix.h"
#include "support/record_transfers.h"

namespace {

TEST_F(FileLayer, FailedOpeningsLeaveNoDescriptor) {
  const struct {
    bool create;
    int nth;  // of the open calls
    int error;
    uint16_t number;
  } cases[] = {
      {false, 1, ENOENT, 2}, {false, 1, ENOTDIR, 3}, {false, 1, EMFILE, 4},
      {false, 1, EACCES, 5}, {false, 1, ENXIO, 152}, {false, 1, EIO, 162},
      {true, 1, EACCES, 5},  {true, 1, EROFS, 150},  {true, 1, ENOENT, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.create ? "create " : "open ") + std::to_string(c.nth) + " " +
                 strerror(c.error));
    MakeFile("old");
    Arm("open", c.nth, c.error);
    FileHandle handle = -1;
    const uint16_t number = c.create ? OpenOrCreateFile("BOOK", &handle)
                                     : OpenExistingFile("BOOK", FileAccess::kReadWrite, &handle);
    EXPECT_EQ(number, c.number);
    EXPECT_TRUE(open_descriptors.empty());
    EXPECT_EQ(handle, -1);
  }
}

// Opening an existing file never waits, leaves the descriptor blocking, and refuses a directory
// for reading only as the open for reading and writing does; a failure after the open leaves no
// descriptor behind.
TEST_F(FileLayer, OpeningNeverWaitsAndRefusesADirectory) {
  enum class Kind { kFile, kFifo, kDirectory };
  const struct {
    Kind kind;
    FileAccess access;
    const char* call;  // made to fail at its first call
    int error;
    uint16_t number;
  } cases[] = {
      {Kind::kFile, FileAccess::kReadOnly, "none", 0, 0},
      {Kind::kFile, FileAccess::kReadWrite, "none", 0, 0},
      {Kind::kFifo, FileAccess::kReadOnly, "none", 0, 0},
      {Kind::kFifo, FileAccess::kReadWrite, "none", 0, 0},
      {Kind::kDirectory, FileAccess::kReadOnly, "none", 0, 5},
      {Kind::kDirectory, FileAccess::kReadWrite, "none", 0, 5},
      {Kind::kFile, FileAccess::kReadOnly, "fcntl", EINVAL, 162},
      {Kind::kFile, FileAccess::kReadWrite, "fcntl", EBADF, 6},
      {Kind::kFile, FileAccess::kReadOnly, "fstat", EIO, 162},
  };
  for (const auto& c : cases) {
    constexpr const char* kKindNames[] = {"file ", "FIFO ", "directory "};
    SCOPED_TRACE(kKindNames[static_cast<int>(c.kind)] +
                 std::string(c.access == FileAccess::kReadOnly ? "read-only " : "read-write ") +
                 c.call);
    unlink("BOOK");
    rmdir("BOOK");
    if (c.kind == Kind::kFile) MakeFile("old");
    if (c.kind == Kind::kFifo) {
      ASSERT_EQ(mkfifo("BOOK", 0644), 0);
    }
    if (c.kind == Kind::kDirectory) {
      ASSERT_EQ(mkdir("BOOK", 0755), 0);
    }
    Arm(c.call, 1, c.error);
    FileHandle handle = -1;
    EXPECT_EQ(OpenExistingFile("BOOK", c.access, &handle), c.number);
    if (c.number == 0) {
      EXPECT_EQ(fcntl(static_cast<int>(handle), F_GETFL) & O_NONBLOCK, 0);
      EXPECT_EQ(CloseFile(handle), 0);
    } else {
      EXPECT_EQ(handle, -1);
    }
    EXPECT_TRUE(open_descriptors.empty());
  }
  unlink("BOOK");
  rmdir("BOOK");
}

TEST_F(FileLayer, CreateMakesOrCutsTheFile) {
  for (const bool existed : {false, true}) {
    if (existed) MakeFile("old entries");
    Arm("none", 0, 0);
    FileHandle handle = -1;
    ASSERT_EQ(OpenOrCreateFile("BOOK", &handle), 0);
    EXPECT_EQ(TruncateFile(handle), 0);
    struct stat status;
    ASSERT_EQ(fstat(static_cast<int>(handle), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_TRUE(open_descriptors.empty());
  }
}

TEST_F(FileLayer, LocksAndTruncation) {
  MakeFile("old entries");
  const int other = real.open("BOOK", O_RDONLY, 0);
  ASSERT_GE(other, 0);
  FileHandle handle = -1;
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadOnly, &handle), 0);
  // Shared locks go together; an exclusive one held elsewhere keeps the shared one waiting.
  ASSERT_EQ(real.flock(other, LOCK_SH), 0);
  EXPECT_EQ(TakeFileLock(handle, FileLock::kShared, false), 0);
  EXPECT_EQ(TakeFileLock(handle, FileLock::kExclusive, false), kLockBusy);
  Arm("flock", 1, ENOLCK);
  EXPECT_EQ(TakeFileLock(handle, FileLock::kShared, false), 162);
  Arm("flock", 1, EINTR);
  EXPECT_EQ(TakeFileLock(handle, FileLock::kShared, false), 0);  // made again
  real.close(other);
  EXPECT_EQ(CloseFile(handle), 0);

  const struct {
    const char* call;
    int error;
    uint16_t number;
  } truncations[] = {
      {"fstat", EIO, 162},
      {"ftruncate", EIO, 160},
      {"ftruncate", EFBIG, 101},
      {"ftruncate", EINTR, 0},
  };
  for (const auto& c : truncations) {
    SCOPED_TRACE(std::string(c.call) + " " + strerror(c.error));
    ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &handle), 0);
    Arm(c.call, 1, c.error);
    EXPECT_EQ(TruncateFile(handle), c.number);
    EXPECT_EQ(CloseFile(handle), 0);
  }
  EXPECT_TRUE(open_descriptors.empty());
}

TEST_F(FileLayer, TransfersAndTheirFailures) {
  const struct {
    const char* call;
    int nth;
    int error;
    uint16_t read, write, flush, close;  // the number each operation gives
  } cases[] = {
      {"none", 0, 0, 0, 0, 0, 0},
      // Interrupted calls are made again.
      {"read", 1, EINTR, 0, 0, 0, 0},
      {"write", 2, EINTR, 0, 0, 0, 0},
      {"fdatasync", 1, EINTR, 0, 0, 0, 0},
      {"read", 1, EIO, 161, 0, 0, 0},
      {"read", 1, 0, 100, 0, 0, 0},
      {"read", 1, EBADF, 6, 0, 0, 0},
      {"write", 1, ENOSPC, 0, 101, 0, 0},
      {"write", 3, EIO, 0, 160, 0, 0},
      {"write", 2, 0, 0, 101, 0, 0},
      {"write", 1, EDQUOT, 0, 101, 0, 0},
      {"fdatasync", 1, EIO, 0, 0, 160, 0},
      {"fstat", 1, EBADF, 0, 0, 6, 0},
      {"close", 1, EIO, 0, 0, 0, 162},
      {"close", 1, EBADF, 0, 0, 0, 6},
      // An interrupted close has released the descriptor: nothing to report.
      {"close", 1, EINTR, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.nth) + " " + strerror(c.error));
    MakeFile(kalvet_test::TwoRecordFile());
    Arm(c.call, c.nth, c.error);
    FileHandle handle = -1;
    ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &handle), 0);
    kalvet_test::ExpectRecordTransfers(handle, {c.read, c.write, c.flush, c.close});
    EXPECT_TRUE(open_descriptors.empty());
  }
}

TEST_F(FileLayer, PositionAndShortFileAndDirectoryFlush) {
  MakeFile(std::string(1000, 'x'));
  Arm("lseek", 1, EINVAL);
  FileHandle handle = -1;
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &handle), 0);
  EXPECT_EQ(PositionFile(handle, 0), 162);
  char buffer[1280];
  EXPECT_EQ(PositionFile(handle, 0), 0);
  EXPECT_EQ(ReadFileBytes(handle, buffer, 1280), 100);  // the file ends inside the record
  // The directory's flush fails: its descriptor is closed all the same.
  Arm("fsync", 1, EIO);
  EXPECT_EQ(FlushDirectoryOf("BOOK"), 160);
  Arm("open", 1, EACCES);
  EXPECT_EQ(FlushDirectoryOf((dir_ + "/BOOK").c_str()), 5);
  EXPECT_EQ(CloseFile(handle), 0);
  EXPECT_TRUE(open_descriptors.empty());
}

// A book's real name is found through its links, a relative target beside its link; a refused
// look at a link is the error number of its errno, and a name that is no link stays as it is.
TEST_F(FileLayer, RealNameThroughLinks) {
  ASSERT_EQ(mkdir("SUB", 0755), 0);
  ASSERT_EQ(symlink("SUB/LINK", "BOOK"), 0);
  ASSERT_EQ(symlink("REAL.DAT", "SUB/LINK"), 0);
  const int fd = real.open("SUB/REAL.DAT", O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  real.close(fd);
  const struct {
    const char* call;
    int error;
    uint16_t number;
    const char* real;
  } cases[] = {
      {"none", 0, 0, "SUB/REAL.DAT"},
      {"readlink", EACCES, 5, nullptr},
      {"readlink", EIO, 162, nullptr},
      {"readlink", EINVAL, 0, "BOOK"},  // no link after all: the name as it is
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.error));
    Arm(c.call, 1, c.error);
    char real_name[256];
    EXPECT_EQ(RealFileName("BOOK", real_name, sizeof real_name), c.number);
    if (c.real != nullptr) {
      EXPECT_STREQ(real_name, c.real);
    }
    EXPECT_TRUE(open_descriptors.empty());
  }
  unlink("SUB/REAL.DAT");
  unlink("SUB/LINK");
  rmdir("SUB");
}

}  // namespace
