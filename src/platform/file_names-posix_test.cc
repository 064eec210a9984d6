// The data file layer's names: what lies under a name looked at without following a link, the
// group given to a file, a name that another file was renamed over, the rule of protected links,
// and the membership of groups.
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
#include "platform/users.h"

namespace {

// The fixture of the seam, as a suite of its own.
using FileNames = FileLayer;

}  // namespace

// What lies under a name, looked at without following a link: the open that never follows one
// gives no descriptor for a link or a missing file, and the status of the name itself tells a
// plain file from everything else, with its owner and group. Tearing down removes "BOOK" only,
// so each kind is made under that name.
TEST_F(FileNames, UnfollowedLooksAndTheStatusOfAName) {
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
TEST_F(FileNames, GivingAFileAGroup) {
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
TEST_F(FileNames, ANameAndTheFileRenamedOverIt) {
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
TEST_F(FileNames, LinksThatTheRuleOfProtectedLinksFollows) {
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
