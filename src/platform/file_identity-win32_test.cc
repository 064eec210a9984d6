// The journal's files on Windows: a file that must be new, its status and its removal, and which
// file is under a name: the volume's serial number and the file's index that the status of a name
// gives, as the status of an open file gives them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/file.h"
#include "platform/system_calls-win32.h"
#include "support/scratch_folder-win32.h"

namespace {

// Every handle that CreateFileW gives and CloseHandle takes back is followed.
std::set<HANDLE> open_handles;
SystemCalls real;

class FileIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    kalvet_test::EnterScratchFolder(folder_, L"kalvet-identity");
    real = FileSystemCalls;
    FileSystemCalls.CreateFileW = [](LPCWSTR name, DWORD access, DWORD share,
                                     LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                                     HANDLE template_file) {
      const HANDLE file =
          real.CreateFileW(name, access, share, security, disposition, flags, template_file);
      if (file != INVALID_HANDLE_VALUE) open_handles.insert(file);
      return file;
    };
    FileSystemCalls.CloseHandle = [](HANDLE file) {
      open_handles.erase(file);
      return real.CloseHandle(file);
    };
    open_handles.clear();
  }
  void TearDown() override {
    FileSystemCalls = real;
    kalvet_test::LeaveScratchFolder(folder_, {L"JOURNAL", L"JLINK", L"MOVED"});
  }

  // A new JOURNAL of three bytes, open, and its status.
  void NewJournal(FileHandle* handle, FileStatus* status) {
    ASSERT_EQ(CreateNewFile("JOURNAL", 0666, handle), 0);
    ASSERT_EQ(WriteFileBytes(*handle, "abc", 3), 0);
    ASSERT_EQ(StatusOfFile(*handle, status), 0);
  }

  kalvet_test::ScratchFolder folder_;
};

// The journal's file operations: a file that must be new, its status, its removal.
TEST_F(FileIdentity, NewFilesTheirStatusAndRemoval) {
  FileHandle handle = -1;
  FileStatus status{};
  ASSERT_NO_FATAL_FAILURE(NewJournal(&handle, &status));
  EXPECT_EQ(status.size, 3);
  EXPECT_TRUE(status.regular);
  EXPECT_GT(status.modified, 1700000000);
  EXPECT_EQ(status.links, 1u);
  EXPECT_EQ(CloseFile(handle), 0);
  FileHandle again = -1;
  EXPECT_EQ(CreateNewFile("JOURNAL", 0666, &again), 5);
  // A second name of the file counts in the status of the open file, and in either name's.
  ASSERT_TRUE(CreateHardLinkW(L"JLINK", L"JOURNAL", nullptr));
  ASSERT_TRUE(OpenIfThere("JOURNAL", &again));
  FileStatus same{};
  EXPECT_EQ(StatusOfFile(again, &same), 0);
  EXPECT_EQ(same.inode, status.inode);
  EXPECT_EQ(same.device, status.device);
  EXPECT_EQ(same.links, 2u);
  EXPECT_EQ(CloseFile(again), 0);
  FileStatus named{};
  EXPECT_EQ(StatusOfName("JLINK", &named), 0);
  EXPECT_EQ(named.links, 2u);
  EXPECT_TRUE(SameFile(named, status));
  EXPECT_EQ(RemoveFile("JLINK"), 0);
  EXPECT_EQ(RemoveFile("JOURNAL"), 0);
  EXPECT_FALSE(OpenIfThere("JOURNAL", &again));
  EXPECT_EQ(RemoveFile("JOURNAL"), 2);
  EXPECT_TRUE(open_handles.empty());
}

// The status of a name tells which file is under it, as the journal's removal asks: the file
// that was written, under the name or another, until a new one is put in its place; a device's
// name is no plain file. The look leaves no handle open.
TEST_F(FileIdentity, TheNameTellsItsFile) {
  FileHandle handle = -1;
  FileStatus written{};
  ASSERT_NO_FATAL_FAILURE(NewJournal(&handle, &written));
  EXPECT_NE(written.inode, 0u);
  FileStatus named{};
  EXPECT_EQ(StatusOfName("JOURNAL", &named), 0);
  EXPECT_TRUE(SameFile(named, written));
  EXPECT_EQ(named.size, 3);
  EXPECT_TRUE(named.regular);
  EXPECT_EQ(named.links, 1u);
  EXPECT_EQ(CloseFile(handle), 0);
  ASSERT_TRUE(MoveFileExW(L"JOURNAL", L"MOVED", 0));
  EXPECT_EQ(StatusOfName("JOURNAL", &named), 2);
  EXPECT_EQ(StatusOfName("MOVED", &named), 0);
  EXPECT_TRUE(SameFile(named, written));
  ASSERT_EQ(CreateNewFile("JOURNAL", 0666, &handle), 0);
  EXPECT_EQ(CloseFile(handle), 0);
  EXPECT_EQ(StatusOfName("JOURNAL", &named), 0);
  EXPECT_FALSE(SameFile(named, written));
  ASSERT_TRUE(MoveFileExW(L"MOVED", L"JOURNAL", MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(StatusOfName("JOURNAL", &named), 0);
  EXPECT_TRUE(SameFile(named, written));
  EXPECT_EQ(StatusOfName("NUL", &named), 0);
  EXPECT_FALSE(named.regular);
  EXPECT_EQ(RemoveFile("JOURNAL"), 0);
  EXPECT_TRUE(open_handles.empty());
}

}  // namespace
