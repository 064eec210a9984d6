// The data file layer on Windows without a file: the error numbers of the system's codes, the
// directory that a name's flush opens, and the real names that the journal's is made beside.
#include <gtest/gtest.h>

#include <string>

#include "platform/error_numbers-win32.h"
#include "platform/file.h"
#include "platform/system_calls-win32.h"

namespace {

TEST(ErrorNumberFor, TheOriginalMachinesNumbers) {
  const struct {
    DWORD error;
    uint16_t none, read, write;  // by what the failing call was doing
  } cases[] = {
      {ERROR_FILE_NOT_FOUND, 2, 2, 2},
      {ERROR_PATH_NOT_FOUND, 3, 3, 3},
      {ERROR_TOO_MANY_OPEN_FILES, 4, 4, 4},
      {ERROR_ACCESS_DENIED, 5, 5, 5},
      {ERROR_INVALID_HANDLE, 6, 6, 6},
      {ERROR_INVALID_NAME, 3, 3, 3},
      {ERROR_FILENAME_EXCED_RANGE, 3, 3, 3},
      {ERROR_INVALID_DRIVE, 3, 3, 3},
      {ERROR_BAD_NETPATH, 3, 3, 3},
      {ERROR_SHARING_VIOLATION, 5, 5, 5},
      {ERROR_LOCK_VIOLATION, 5, 5, 5},
      {ERROR_ALREADY_EXISTS, 5, 5, 5},
      {ERROR_CANNOT_MAKE, 5, 5, 5},
      {ERROR_HANDLE_EOF, 100, 100, 100},
      {ERROR_DISK_FULL, 101, 101, 101},
      {ERROR_HANDLE_DISK_FULL, 101, 101, 101},
      {ERROR_FILE_TOO_LARGE, 101, 101, 101},
      // The drive-level codes are the critical-error codes from 19 up.
      {ERROR_WRITE_PROTECT, 150, 150, 150},
      {ERROR_BAD_UNIT, 151, 151, 151},
      {ERROR_NOT_READY, 152, 152, 152},
      {ERROR_CRC, 154, 154, 154},
      {ERROR_SEEK, 156, 156, 156},
      {ERROR_SECTOR_NOT_FOUND, 158, 158, 158},
      {ERROR_WRITE_FAULT, 160, 160, 160},
      {ERROR_READ_FAULT, 161, 161, 161},
      {ERROR_GEN_FAILURE, 162, 162, 162},
      {ERROR_NO_MEDIA_IN_DRIVE, 152, 152, 152},
      {ERROR_DEV_NOT_EXIST, 152, 152, 152},
      {ERROR_IO_DEVICE, 162, 161, 160},
      {ERROR_NOT_ENOUGH_MEMORY, 162, 162, 162},
      {ERROR_INVALID_PARAMETER, 162, 162, 162},
      {ERROR_OPERATION_ABORTED, 162, 162, 162},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ErrorNumberFor(c.error, Transfer::kNone), c.none) << c.error;
    EXPECT_EQ(ErrorNumberFor(c.error, Transfer::kRead), c.read) << c.error;
    EXPECT_EQ(ErrorNumberFor(c.error, Transfer::kWrite), c.write) << c.error;
  }
}

// The directory that FlushDirectoryOf opens, as the seam sees it; the open is refused, so nothing
// is flushed.
std::wstring opened_directory;

TEST(FlushDirectoryOf, TheDirectoryOfTheName) {
  const struct {
    const char* name;
    const wchar_t* directory;
  } cases[] = {
      {"BOOK", L"."},
      {"DIR\\BOOK", L"DIR"},
      {"DIR/SUB/BOOK", L"DIR/SUB"},
      {"\\BOOK", L"\\"},
      {"C:\\BOOK", L"C:\\"},  // the root, not C:, the drive's current directory
      {"C:/BOOK", L"C:/"},
      {"C:BOOK", L"C:"},  // the drive's current directory
      {"C:\\DIR\\BOOK", L"C:\\DIR"},
  };
  const SystemCalls saved = FileSystemCalls;
  FileSystemCalls.CreateFileW = [](LPCWSTR name, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD,
                                   HANDLE) {
    opened_directory = name;
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  };
  for (const auto& c : cases) {
    opened_directory.clear();
    EXPECT_EQ(FlushDirectoryOf(c.name), 5) << c.name;
    EXPECT_EQ(opened_directory, c.directory) << c.name;
  }
  FileSystemCalls = saved;
}

// The journal's name is made beside the book's by its last "/"; the second byte of a double-byte
// character is no separator.
TEST(RealFileName, SeparatorsAsSlashes) {
  const struct {
    const char* name;
    const char* real;
  } cases[] = {
      {"BOOK", "BOOK"},
      {"C:\\DIR.X\\BOOK", "C:/DIR.X/BOOK"},
      {"\\\\SERVER\\SHARE\\BOOK", "//SERVER/SHARE/BOOK"},
      {"\x95\x5c\\BOOK", "\x95\x5c/BOOK"},  // a kanji whose second byte is 5Ch
      {"A\x95\x5c\x5c", "A\x95\x5c/"},
  };
  for (const auto& c : cases) {
    char written[64];
    EXPECT_EQ(RealFileName(c.name, written, sizeof written), 0) << c.name;
    EXPECT_STREQ(written, c.real) << c.name;
  }
  char small[5];
  EXPECT_EQ(RealFileName("C:\\BOOK", small, sizeof small), 3);
}

}  // namespace
