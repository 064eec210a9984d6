// Which file is under a name on Windows: the volume's serial number and the file's index that the
// status of a name gives, as the status of an open file gives them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/file.h"
#include "platform/system_calls-win32.h"

namespace {

// Every handle that CreateFileW gives and CloseHandle takes back is followed.
std::set<HANDLE> open_handles;
SystemCalls real;

class FileIdentity : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t base[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, base), 0u);
    dir_ = std::wstring(base) + L"kalvet-identity-" + std::to_wstring(GetCurrentProcessId()) +
           L"-" + std::to_wstring(GetTickCount64());
    ASSERT_TRUE(CreateDirectoryW(dir_.c_str(), nullptr));
    ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, cwd_), 0u);
    ASSERT_TRUE(SetCurrentDirectoryW(dir_.c_str()));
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
    EXPECT_TRUE(SetCurrentDirectoryW(cwd_));
    DeleteFileW((dir_ + L"\\JOURNAL").c_str());
    DeleteFileW((dir_ + L"\\MOVED").c_str());
    RemoveDirectoryW(dir_.c_str());
  }

  std::wstring dir_;
  wchar_t cwd_[MAX_PATH];
};

// The status of a name tells which file is under it, as the journal's removal asks: the file
// that was written, under the name or another, until a new one is put in its place; a device's
// name is no plain file. The look leaves no handle open.
TEST_F(FileIdentity, TheNameTellsItsFile) {
  FileHandle handle = -1;
  ASSERT_EQ(CreateNewFile("JOURNAL", 0666, &handle), 0);
  ASSERT_EQ(WriteFileBytes(handle, "abc", 3), 0);
  FileStatus written{};
  ASSERT_EQ(StatusOfFile(handle, &written), 0);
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
