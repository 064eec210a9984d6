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
#include "platform/system_calls-posix.h"

namespace {

// The call to fail, at which of its calls (from 1), with which errno; an error of 0 makes a read
// or write transfer nothing. Every descriptor that open gives and close takes back is followed.
struct Fault {
  std::string call;
  int nth = 0;
  int error = 0;
  int seen = 0;
};
Fault fault;
std::set<int> open_descriptors;
SystemCalls real;

bool Hit(const char* call) {
  return fault.call == call && ++fault.seen == fault.nth;
}

SystemCalls Faulty() {
  return {
      [](const char* path, int flags, mode_t mode) {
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
        if (Hit("lseek")) return errno = fault.error, off_t{-1};
        return real.lseek(fd, offset, whence);
      },
      [](int fd, void* buffer, size_t length) {
        if (Hit("read")) return fault.error == 0 ? ssize_t{0} : (errno = fault.error, -1);
        return real.read(fd, buffer, length);
      },
      [](int fd, const void* buffer, size_t length) {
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
    char pattern[] = "/tmp/kalvet-file-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    real = FileSystemCalls;
    FileSystemCalls = Faulty();
    open_descriptors.clear();
  }
  void TearDown() override {
    FileSystemCalls = real;
    EXPECT_EQ(chdir(cwd_), 0);
    unlink((dir_ + "/BOOK").c_str());
    rmdir(dir_.c_str());
  }

  void Arm(const char* call, int nth, int error) { fault = {call, nth, error, 0}; }

  // A file of the given bytes in the test's directory.
  void MakeFile(const std::string& bytes) {
    const int fd = real.open("BOOK", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(real.write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    real.close(fd);
  }

  std::string dir_;
  char cwd_[4096];
};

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
  const std::string record(1280, 'r');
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
    MakeFile(std::string(2 * 1280, 'x'));
    Arm(c.call, c.nth, c.error);
    FileHandle handle = -1;
    ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &handle), 0);
    char buffer[1280];
    EXPECT_EQ(PositionFile(handle, 1280), 0);
    EXPECT_EQ(ReadFileBytes(handle, buffer, 1280), c.read);
    EXPECT_EQ(PositionFile(handle, 0), 0);
    EXPECT_EQ(WriteFileBytes(handle, record.data(), 1280), c.write);
    EXPECT_EQ(FlushFile(handle), c.flush);
    EXPECT_EQ(CloseFile(handle), c.close);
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

// What lies under a name, looked at without following a link: the open that never follows one
// gives no descriptor for a link or a missing file, and the status of the name itself tells a
// plain file from everything else, with its owner and group. Tearing down removes "BOOK" only,
// so each kind is made under that name.
TEST_F(FileLayer, UnfollowedLooksAndTheStatusOfAName) {
  enum class Kind {
    kMissing,
    kFile,
    kHardLinkToAFile,
    kLinkToAFile,
    kDanglingLink,
    kFifo,
    kDirectory
  };
  constexpr uint32_t kAnyLinks = 0;  // a directory's count depends on the file system
  const struct {
    Kind kind;
    bool opens;       // for reading, and for reading and writing
    uint16_t status;  // StatusOfName
    bool regular;
    uint32_t links;  // of the name, and of the file opened
  } cases[] = {
      {Kind::kMissing, false, 2, false, kAnyLinks},   {Kind::kFile, true, 0, true, 1},
      {Kind::kHardLinkToAFile, true, 0, true, 2},     {Kind::kLinkToAFile, false, 0, false, 1},
      {Kind::kDanglingLink, false, 0, false, 1},      {Kind::kFifo, true, 0, false, 1},
      {Kind::kDirectory, false, 0, false, kAnyLinks},
  };
  real.unlink("OTHER");
  const int other = real.open("OTHER", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(other, 0);
  real.close(other);
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.kind));
    unlink("BOOK");
    rmdir("BOOK");
    switch (c.kind) {
      case Kind::kMissing:
        break;
      case Kind::kFile:
        MakeFile("journal");
        break;
      case Kind::kHardLinkToAFile:
        ASSERT_EQ(link("OTHER", "BOOK"), 0);
        break;
      case Kind::kLinkToAFile:
        ASSERT_EQ(symlink("OTHER", "BOOK"), 0);
        break;
      case Kind::kDanglingLink:
        ASSERT_EQ(symlink("NOWHERE", "BOOK"), 0);
        break;
      case Kind::kFifo:
        ASSERT_EQ(mkfifo("BOOK", 0644), 0);
        break;
      case Kind::kDirectory:
        ASSERT_EQ(mkdir("BOOK", 0755), 0);
        break;
    }
    Arm("none", 0, 0);
    FileHandle handle = -1;
    EXPECT_EQ(OpenIfThereUnfollowed("BOOK", FileAccess::kReadOnly, &handle),
              c.opens || c.kind == Kind::kDirectory);
    if (handle != -1) {
      EXPECT_EQ(CloseFile(handle), 0);
    }
    handle = -1;
    EXPECT_EQ(OpenIfThereUnfollowed("BOOK", FileAccess::kReadWrite, &handle), c.opens);
    if (handle != -1) {
      FileStatus opened{};
      EXPECT_EQ(StatusOfFile(handle, &opened), 0);
      EXPECT_EQ(opened.regular, c.regular);
      EXPECT_EQ(opened.links, c.links);
      EXPECT_EQ(CloseFile(handle), 0);
    }
    FileStatus status{};
    EXPECT_EQ(StatusOfName("BOOK", &status), c.status);
    EXPECT_EQ(status.regular, c.regular);
    if (c.links != kAnyLinks) {
      EXPECT_EQ(status.links, c.links);
    }
    if (c.status == 0) {
      EXPECT_EQ(status.owner, geteuid());
      EXPECT_EQ(status.group, getegid());
    }
    EXPECT_TRUE(open_descriptors.empty());
  }
  unlink("BOOK");
  rmdir("BOOK");
  real.unlink("OTHER");
  // The status of a name fails as its call does.
  Arm("lstat", 1, EACCES);
  FileStatus status{};
  EXPECT_EQ(StatusOfName("BOOK", &status), 5);
}

// A file given a group: the group it then has, or the error number of the refusal.
TEST_F(FileLayer, GivingAFileAGroup) {
  MakeFile("journal");
  FileHandle handle = -1;
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &handle), 0);
  FileStatus status{};
  const gid_t group = getegid() == 0 ? 1003 : getegid();
  EXPECT_EQ(GiveFileGroup(handle, group), 0);
  EXPECT_EQ(StatusOfFile(handle, &status), 0);
  EXPECT_EQ(status.group, group);
  Arm("fchown", 1, EPERM);
  EXPECT_EQ(GiveFileGroup(handle, group), 5);
  EXPECT_EQ(CloseFile(handle), 0);
}

// A name that another file was renamed over no longer leads to the file held open, which keeps
// its lock and its bytes; a name that leads nowhere leads to no file either.
TEST_F(FileLayer, ANameAndTheFileRenamedOverIt) {
  MakeFile("old");
  FileHandle handle = -1;
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &handle), 0);
  bool leads = false;
  EXPECT_EQ(NameLeadsTo("BOOK", handle, &leads), 0);
  EXPECT_TRUE(leads);
  const int fd = real.open("NEXT", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  real.close(fd);
  EXPECT_EQ(RenameFile("NEXT", "BOOK", &handle), 0);
  EXPECT_NE(handle, -1);  // still open, as POSIX lets it be
  EXPECT_EQ(NameLeadsTo("BOOK", handle, &leads), 0);
  EXPECT_FALSE(leads);
  char bytes[3];
  EXPECT_EQ(PositionFile(handle, 0), 0);
  EXPECT_EQ(ReadFileBytes(handle, bytes, 3), 0);
  EXPECT_EQ(std::string(bytes, 3), "old");
  real.unlink("BOOK");
  EXPECT_EQ(NameLeadsTo("BOOK", handle, &leads), 0);
  EXPECT_FALSE(leads);
  EXPECT_EQ(RenameFile("NEXT", "BOOK", &handle), 2);
  Arm("stat", 1, EACCES);
  MakeFile("again");
  EXPECT_EQ(NameLeadsTo("BOOK", handle, &leads), 5);
  EXPECT_EQ(CloseFile(handle), 0);
}

// The rule of protected links: in a sticky directory that anyone may write, a link is followed
// only when its owner is the user or the directory's owner, link by link along a chain; anywhere
// else every link is.
TEST_F(FileLayer, LinksThatTheRuleOfProtectedLinksFollows) {
  EXPECT_EQ(FollowableLinks("BOOK"), 0);  // nothing there
  MakeFile("book");
  EXPECT_EQ(FollowableLinks("BOOK"), 0);
  ASSERT_EQ(symlink("BOOK", "OWN"), 0);
  EXPECT_EQ(FollowableLinks("OWN"), 0);
  if (geteuid() == 0) {
    ASSERT_EQ(mkdir("shared", 0700), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    ASSERT_EQ(symlink("../BOOK", "shared/THEIRS"), 0);
    ASSERT_EQ(lchown("shared/THEIRS", 4321, 4321), 0);
    ASSERT_EQ(symlink("shared/THEIRS", "CHAIN"), 0);
    EXPECT_EQ(FollowableLinks("shared/THEIRS"), 5);
    EXPECT_EQ(FollowableLinks("CHAIN"), 5);
    ASSERT_EQ(chmod("shared", 0777), 0);  // not sticky
    EXPECT_EQ(FollowableLinks("CHAIN"), 0);
    ASSERT_EQ(chmod("shared", 01775), 0);  // not writable by anyone
    EXPECT_EQ(FollowableLinks("CHAIN"), 0);
    ASSERT_EQ(chmod("shared", 01777), 0);
    ASSERT_EQ(lchown("shared/THEIRS", 0, 0), 0);  // the directory's owner's
    EXPECT_EQ(FollowableLinks("CHAIN"), 0);
    unlink("CHAIN");
    unlink("shared/THEIRS");
    rmdir("shared");
  }
  unlink("OWN");
}

// Root belongs to its own group as the user database says; a user the database does not know
// belongs to none. The static build cannot ask.
TEST(Membership, AsTheUserDatabaseSays) {
  constexpr uint32_t kUnknownUser = 3999999;
#ifdef KALVET_STATIC
  EXPECT_EQ(MembershipOf(0, 0), GroupMembership::kUnknown);
  EXPECT_EQ(MembershipOf(kUnknownUser, 0), GroupMembership::kUnknown);
#else
  EXPECT_EQ(MembershipOf(0, 0), GroupMembership::kMember);
  EXPECT_EQ(MembershipOf(kUnknownUser, 0), GroupMembership::kNotMember);
#endif
  EXPECT_EQ(RunningUser(), geteuid());
}
