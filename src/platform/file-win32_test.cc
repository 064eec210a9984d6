// The data file layer on Windows: the error numbers of the system's codes, and each operation
// through the seam, with one chosen call failing; locks between handles and the break that ends a
// wait for one.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "platform/console_control-win32.h"
#include "platform/error_numbers-win32.h"
#include "platform/file.h"
#include "platform/system_calls-win32.h"
#include "platform/terminal.h"
#include "support/call_fault.h"
#include "support/record_transfers.h"
#include "support/scratch_folder-win32.h"

namespace {

// The call to fail; every handle that CreateFileW gives and CloseHandle takes back is followed.
kalvet_test::CallFault<DWORD> fault;
std::set<HANDLE> open_handles;
SystemCalls real;

bool Hit(const char* call) {
  return fault.Hit(call);
}

BOOL Failed() {
  SetLastError(fault.error);
  return FALSE;
}

SystemCalls Faulty() {
  return {
      [](LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
         DWORD flags, HANDLE template_file) {
        if (Hit("CreateFileW")) return SetLastError(fault.error), INVALID_HANDLE_VALUE;
        const HANDLE file =
            real.CreateFileW(name, access, share, security, disposition, flags, template_file);
        if (file != INVALID_HANDLE_VALUE) open_handles.insert(file);
        return file;
      },
      [](HANDLE file, DWORD flags, DWORD reserved, DWORD low, DWORD high, LPOVERLAPPED at) {
        if (Hit("LockFileEx")) return Failed();
        return real.LockFileEx(file, flags, reserved, low, high, at);
      },
      [](HANDLE file) {
        if (Hit("GetFileType")) return SetLastError(fault.error), DWORD{FILE_TYPE_UNKNOWN};
        return real.GetFileType(file);
      },
      [](HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size) {
        if (Hit("SetFileInformationByHandle")) return Failed();
        return real.SetFileInformationByHandle(file, kind, information, size);
      },
      [](HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method) {
        if (Hit("SetFilePointerEx")) return Failed();
        return real.SetFilePointerEx(file, distance, position, method);
      },
      // Partial transfers are continued: each gives at most 100 bytes at a time.
      [](HANDLE file, LPVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED at) {
        if (Hit("ReadFile")) {
          if (fault.error != 0) return Failed();
          length = 0;
        }
        return real.ReadFile(file, buffer, length < 100 ? length : 100, done, at);
      },
      [](HANDLE file, LPCVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED at) {
        if (Hit("WriteFile")) {
          if (fault.error != 0) return Failed();
          length = 0;
        }
        return real.WriteFile(file, buffer, length < 100 ? length : 100, done, at);
      },
      [](HANDLE file) {
        if (Hit("FlushFileBuffers")) return Failed();
        return real.FlushFileBuffers(file);
      },
      [](HANDLE file) {
        open_handles.erase(file);
        const BOOL closed = real.CloseHandle(file);
        if (Hit("CloseHandle")) return Failed();
        return closed;
      },
      [](HANDLE file, LPBY_HANDLE_FILE_INFORMATION information) {
        if (Hit("GetFileInformationByHandle")) return Failed();
        return real.GetFileInformationByHandle(file, information);
      },
      [](LPCWSTR name) {
        if (Hit("DeleteFileW")) return Failed();
        return real.DeleteFileW(name);
      },
  };
}

class FileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    kalvet_test::EnterScratchFolder(folder_, L"kalvet-file");
    real = FileSystemCalls;
    FileSystemCalls = Faulty();
    open_handles.clear();
    Arm("none", 0, 0);
  }
  void TearDown() override {
    FileSystemCalls = real;
    kalvet_test::LeaveScratchFolder(folder_, {L"BOOK"});
    LowerBreak();
  }

  void Arm(const char* call, int nth, DWORD error) { fault = {call, nth, error, 0}; }

  // A file of the given bytes in the test's directory.
  void MakeFile(const std::string& bytes) {
    const HANDLE file = real.CreateFileW(L"BOOK", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD put = 0;
    ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr));
    real.CloseHandle(file);
  }

  std::string Contents() {
    const HANDLE file = real.CreateFileW(L"BOOK", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
      bytes.append(buffer, got);
    real.CloseHandle(file);
    return bytes;
  }

  kalvet_test::ScratchFolder folder_;
};

TEST_F(FileLayer, FailedOpeningsLeaveNoHandle) {
  const struct {
    bool create;
    DWORD error;
    uint16_t number;
  } cases[] = {
      {false, ERROR_FILE_NOT_FOUND, 2},      {false, ERROR_PATH_NOT_FOUND, 3},
      {false, ERROR_TOO_MANY_OPEN_FILES, 4}, {false, ERROR_ACCESS_DENIED, 5},
      {false, ERROR_SHARING_VIOLATION, 5},   {false, ERROR_NOT_READY, 152},
      {true, ERROR_ACCESS_DENIED, 5},        {true, ERROR_WRITE_PROTECT, 150},
      {true, ERROR_PATH_NOT_FOUND, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.create ? "create " : "open ") + std::to_string(c.error));
    MakeFile("old");
    Arm("CreateFileW", 1, c.error);
    FileHandle handle = -1;
    const uint16_t number = c.create ? OpenOrCreateFile("BOOK", &handle)
                                     : OpenExistingFile("BOOK", FileAccess::kReadWrite, &handle);
    EXPECT_EQ(number, c.number);
    EXPECT_TRUE(open_handles.empty());
    EXPECT_EQ(handle, -1);
  }
}

// What the system itself refuses. (Run by the superuser, wine opens a read-only file for writing
// all the same, so that case is left to the seam: ERROR_ACCESS_DENIED gives 5.)
TEST_F(FileLayer, WhatTheSystemRefuses) {
  FileHandle handle = -1;
  EXPECT_EQ(OpenExistingFile("BOOK", FileAccess::kReadOnly, &handle), 2);
  EXPECT_EQ(OpenExistingFile("NO\\BOOK", FileAccess::kReadWrite, &handle), 3);
  // A directory of that name: access denied.
  ASSERT_TRUE(CreateDirectoryW(L"SUB", nullptr));
  EXPECT_EQ(OpenExistingFile("SUB", FileAccess::kReadWrite, &handle), 5);
  EXPECT_EQ(OpenOrCreateFile("SUB", &handle), 5);
  RemoveDirectoryW(L"SUB");
  EXPECT_TRUE(open_handles.empty());
}

TEST_F(FileLayer, CreateMakesOrCutsTheFile) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "existing file" : "new file");
    if (existed) MakeFile("old entries");
    FileHandle handle = -1;
    ASSERT_EQ(OpenOrCreateFile("BOOK", &handle), 0);
    EXPECT_EQ(TakeFileLock(handle, FileLock::kExclusive, false), 0);
    EXPECT_EQ(TruncateFile(handle), 0);
    EXPECT_EQ(Contents(), "");
    EXPECT_EQ(FlushFile(handle), 0);
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_TRUE(open_handles.empty());
  }
}

TEST_F(FileLayer, LocksBetweenHandles) {
  MakeFile("old entries");
  FileHandle first = -1, second = -1;
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadOnly, &first), 0);
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &second), 0);
  // Shared locks go together; an exclusive one waits for every other.
  EXPECT_EQ(TakeFileLock(first, FileLock::kShared, false), 0);
  EXPECT_EQ(TakeFileLock(second, FileLock::kShared, false), 0);
  EXPECT_EQ(CloseFile(second), 0);
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &second), 0);
  EXPECT_EQ(TakeFileLock(second, FileLock::kExclusive, false), kLockBusy);
  Arm("LockFileEx", 1, ERROR_NOT_READY);
  EXPECT_EQ(TakeFileLock(second, FileLock::kExclusive, false), 152);
  // The wait ends when the other lock goes with its handle.
  Arm("none", 0, 0);
  std::thread closer([&] {
    Sleep(100);
    CloseFile(first);
  });
  EXPECT_EQ(TakeFileLock(second, FileLock::kExclusive, true), 0);
  closer.join();
  // The holder of the exclusive lock reads and writes as usual.
  char buffer[11];
  EXPECT_EQ(PositionFile(second, 0), 0);
  EXPECT_EQ(ReadFileBytes(second, buffer, 11), 0);
  EXPECT_EQ(PositionFile(second, 0), 0);
  EXPECT_EQ(WriteFileBytes(second, "new", 3), 0);
  EXPECT_EQ(CloseFile(second), 0);
  EXPECT_EQ(Contents(), "new entries");
  EXPECT_TRUE(open_handles.empty());
}

TEST_F(FileLayer, BreakEndsTheWaitForALock) {
  MakeFile("old entries");
  FileHandle holder = -1, waiter = -1;
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &holder), 0);
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &waiter), 0);
  ASSERT_EQ(TakeFileLock(holder, FileLock::kExclusive, false), 0);
  std::thread breaker([] {
    Sleep(100);
    RaiseBreak();
  });
  EXPECT_EQ(TakeFileLock(waiter, FileLock::kShared, true), kBreakWhileLocking);
  breaker.join();
  // A break already raised ends it before it starts.
  EXPECT_EQ(TakeFileLock(waiter, FileLock::kShared, false), kBreakWhileLocking);
  LowerBreak();
  // The withdrawn request left no lock behind.
  EXPECT_EQ(CloseFile(holder), 0);
  EXPECT_EQ(TakeFileLock(waiter, FileLock::kExclusive, false), 0);
  EXPECT_EQ(CloseFile(waiter), 0);
  EXPECT_TRUE(open_handles.empty());
}

TEST_F(FileLayer, TransfersAndTheirFailures) {
  const struct {
    const char* call;
    int nth;
    DWORD error;
    uint16_t read, write, flush, close;  // the number each operation gives
  } cases[] = {
      {"none", 0, 0, 0, 0, 0, 0},
      {"ReadFile", 1, ERROR_READ_FAULT, 161, 0, 0, 0},
      {"ReadFile", 4, ERROR_CRC, 154, 0, 0, 0},
      {"ReadFile", 1, ERROR_IO_DEVICE, 161, 0, 0, 0},
      {"ReadFile", 1, ERROR_HANDLE_EOF, 100, 0, 0, 0},
      {"ReadFile", 1, 0, 100, 0, 0, 0},
      {"ReadFile", 1, ERROR_INVALID_HANDLE, 6, 0, 0, 0},
      {"WriteFile", 1, ERROR_DISK_FULL, 0, 101, 0, 0},
      {"WriteFile", 3, ERROR_WRITE_FAULT, 0, 160, 0, 0},
      {"WriteFile", 2, 0, 0, 101, 0, 0},
      {"WriteFile", 1, ERROR_WRITE_PROTECT, 0, 150, 0, 0},
      {"FlushFileBuffers", 1, ERROR_WRITE_FAULT, 0, 0, 160, 0},
      {"GetFileType", 1, ERROR_INVALID_HANDLE, 0, 0, 6, 0},
      {"CloseHandle", 1, ERROR_GEN_FAILURE, 0, 0, 0, 162},
      {"CloseHandle", 1, ERROR_INVALID_HANDLE, 0, 0, 0, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.nth) + " " + std::to_string(c.error));
    MakeFile(kalvet_test::TwoRecordFile());
    Arm(c.call, c.nth, c.error);
    FileHandle handle = -1;
    ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadWrite, &handle), 0);
    kalvet_test::ExpectRecordTransfers(handle, {c.read, c.write, c.flush, c.close});
    EXPECT_TRUE(open_handles.empty());
    if (c.write == 0) {
      EXPECT_EQ(Contents(), kalvet_test::WrittenRecord() + std::string(1280, 'y'));
    }
  }
}

TEST_F(FileLayer, PositionsAndTheirFailures) {
  MakeFile(std::string(1000, 'x') + "abc");
  FileHandle handle = -1;
  ASSERT_EQ(OpenExistingFile("BOOK", FileAccess::kReadOnly, &handle), 0);
  char buffer[1280];
  EXPECT_EQ(PositionFile(handle, 0), 0);
  EXPECT_EQ(ReadFileBytes(handle, buffer, 1280), 100);  // the file ends inside the record
  EXPECT_EQ(PositionFile(handle, 1280 * 365), 0);       // beyond the end is no failure
  EXPECT_EQ(ReadFileBytes(handle, buffer, 1280), 100);
  // Each transfer goes on from where the last one ended.
  EXPECT_EQ(PositionFile(handle, 999), 0);
  EXPECT_EQ(ReadFileBytes(handle, buffer, 2), 0);
  EXPECT_EQ(ReadFileBytes(handle, buffer + 2, 2), 0);
  EXPECT_EQ(std::string(buffer, 4), "xabc");
  EXPECT_EQ(PositionFile(handle, -1), 162);
  Arm("SetFilePointerEx", 1, ERROR_SEEK);
  EXPECT_EQ(PositionFile(handle, 0), 156);
  EXPECT_EQ(CloseFile(handle), 0);
  EXPECT_TRUE(open_handles.empty());
}

TEST_F(FileLayer, TruncationAndTheDirectoryFlush) {
  const struct {
    const char* call;
    int nth;
    DWORD error;
    uint16_t truncate, flush;
  } cases[] = {
      {"none", 0, 0, 0, 0},
      {"SetFileInformationByHandle", 1, ERROR_WRITE_FAULT, 160, 0},
      {"SetFileInformationByHandle", 1, ERROR_DISK_FULL, 101, 0},
      // The second CreateFileW and FlushFileBuffers are the directory's.
      {"CreateFileW", 2, ERROR_ACCESS_DENIED, 0, 5},
      {"FlushFileBuffers", 2, ERROR_WRITE_FAULT, 0, 160},
      {"FlushFileBuffers", 2, ERROR_INVALID_FUNCTION, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.error));
    MakeFile("old entries");
    Arm(c.call, c.nth, c.error);
    FileHandle handle = -1;
    ASSERT_EQ(OpenOrCreateFile("BOOK", &handle), 0);
    EXPECT_EQ(TruncateFile(handle), c.truncate);
    const uint16_t flushed = FlushFile(handle);
    EXPECT_EQ(flushed == 0 ? FlushDirectoryOf("BOOK") : flushed, c.flush);
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_TRUE(open_handles.empty());
  }
}

// A device is written as it is: nothing to lock, to cut or to flush.
TEST_F(FileLayer, DeviceIsLeftAsItIs) {
  FileHandle handle = -1;
  ASSERT_EQ(OpenOrCreateFile("NUL", &handle), 0);
  EXPECT_EQ(TakeFileLock(handle, FileLock::kExclusive, false), 0);
  EXPECT_EQ(TruncateFile(handle), 0);
  EXPECT_EQ(PositionFile(handle, 0), 0);
  EXPECT_EQ(WriteFileBytes(handle, "abc", 3), 0);
  EXPECT_EQ(FlushFile(handle), 0);
  EXPECT_EQ(CloseFile(handle), 0);
  EXPECT_TRUE(open_handles.empty());
}

// The journal's status and removal refused by the system: each failure is the error number of its
// code, and the file stays as it was.
TEST_F(FileLayer, StatusAndRemovalFailures) {
  const struct {
    const char* call;
    DWORD error;
    uint16_t status, removal;
  } cases[] = {
      {"none", 0, 0, 0},
      {"GetFileInformationByHandle", ERROR_ACCESS_DENIED, 5, 0},
      {"GetFileInformationByHandle", ERROR_INVALID_HANDLE, 6, 0},
      {"GetFileInformationByHandle", ERROR_NOT_READY, 152, 0},
      {"DeleteFileW", ERROR_ACCESS_DENIED, 0, 5},
      {"DeleteFileW", ERROR_SHARING_VIOLATION, 0, 5},
      {"DeleteFileW", ERROR_WRITE_PROTECT, 0, 150},
      {"DeleteFileW", ERROR_FILE_NOT_FOUND, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.error));
    FileHandle handle = -1;
    ASSERT_EQ(CreateNewFile("JOURNAL", 0666, &handle), 0);
    ASSERT_EQ(WriteFileBytes(handle, "abc", 3), 0);
    Arm(c.call, 1, c.error);
    FileStatus status{};
    EXPECT_EQ(StatusOfFile(handle, &status), c.status);
    if (c.status == 0) {
      EXPECT_EQ(status.size, 3);
    }
    EXPECT_EQ(CloseFile(handle), 0);
    EXPECT_EQ(RemoveFile("JOURNAL"), c.removal);
    // A refused removal leaves the file there; the next one, not failed, takes it.
    FileHandle probe = -1;
    EXPECT_EQ(OpenIfThere("JOURNAL", &probe), c.removal != 0);
    if (c.removal != 0) {
      EXPECT_EQ(CloseFile(probe), 0);
      EXPECT_EQ(RemoveFile("JOURNAL"), 0);
    }
    EXPECT_TRUE(open_handles.empty());
  }
}

// What lies under the journal's name, looked at without following a reparse point: a plain file
// opens and is regular; a directory opens too (with the backup semantics that a directory needs)
// but is no plain file; nothing there gives false and error 2. Files have no owners here, every one
// the system's, and take no group.
TEST_F(FileLayer, UnfollowedLooksAndTheStatusOfAName) {
  FileHandle handle = -1;
  ASSERT_EQ(CreateNewFile("JOURNAL", 0666, &handle), 0);
  EXPECT_EQ(WriteFileBytes(handle, "abc", 3), 0);
  EXPECT_EQ(GiveFileGroup(handle, 1003), 0);
  EXPECT_EQ(CloseFile(handle), 0);
  ASSERT_TRUE(CreateDirectoryW(L"JDIR", nullptr));
  const struct {
    const char* name;
    bool opens_for_reading;
    bool opens_for_writing;
    uint16_t status;
    bool regular;
  } cases[] = {
      {"JOURNAL", true, true, 0, true},
      {"JDIR", true, true, 0, false},
      {"MISSING", false, false, 2, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FileStatus status{};
    // The look at the name goes through the seam, and its refusal is the error number of its code.
    Arm("CreateFileW", 1, ERROR_NOT_READY);
    EXPECT_EQ(StatusOfName(c.name, &status), 152);
    if (c.status == 0) {
      Arm("GetFileInformationByHandle", 1, ERROR_ACCESS_DENIED);
      EXPECT_EQ(StatusOfName(c.name, &status), 5);
    }
    EXPECT_EQ(StatusOfName(c.name, &status), c.status);
    EXPECT_EQ(status.regular, c.regular);
    EXPECT_EQ(status.owner, kSystemOwner);
    handle = -1;
    EXPECT_EQ(OpenIfThereUnfollowed(c.name, FileAccess::kReadOnly, &handle), c.opens_for_reading);
    if (handle != -1) {
      FileStatus opened{};
      EXPECT_EQ(StatusOfFile(handle, &opened), 0);
      EXPECT_EQ(opened.regular, c.regular);
      EXPECT_EQ(CloseFile(handle), 0);
    }
    handle = -1;
    EXPECT_EQ(OpenIfThereUnfollowed(c.name, FileAccess::kReadWrite, &handle), c.opens_for_writing);
    if (handle != -1) {
      EXPECT_EQ(CloseFile(handle), 0);
    }
  }
  EXPECT_TRUE(RemoveDirectoryW(L"JDIR"));
  EXPECT_EQ(RemoveFile("JOURNAL"), 0);
  EXPECT_TRUE(open_handles.empty());
}

}  // namespace
