// The data file on Windows: one open file per run, shared for reading and writing so that other
// runs can open it and wait for its lock; LockFileEx locking of the whole file, 1280-byte
// transfers at the position set before them, FlushFileBuffers durability; every failing call
// mapped to the original machine's error numbers.
#include "platform/console_control-win32.h"
#include "platform/cp932.h"
#include "platform/error_numbers-win32.h"
#include "platform/file.h"
#include "platform/system_calls-win32.h"
#include "platform/terminal.h"

namespace {

constexpr uint16_t kShortRead = 100;
constexpr uint16_t kShortWrite = 101;
constexpr uint16_t kPathNotFound = 3;
// The attributes of a file that is no plain file: a directory, a link or other reparse point, a
// device.
constexpr DWORD kNotPlain =
    FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

uint16_t LastError(Transfer transfer) {
  return ErrorNumberFor(GetLastError(), transfer);
}

HANDLE HandleOf(FileHandle handle) {
  return reinterpret_cast<HANDLE>(handle);
}

// The file's name as Windows takes it; the program's names are CP932.
bool WideName(const char* name, wchar_t* wide, int capacity) {
  return MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, name, -1, wide, capacity) > 0;
}

// Every open lets other runs read and write the file, and lets a new file be renamed over it, as
// the creation and sync tools do: a run then finds its name leading to another file.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the file for synchronous transfers. Windows refuses a directory of that name as access
// denied.
uint16_t Open(const char* name, DWORD access, DWORD disposition, FileHandle* handle) {
  wchar_t wide[MAX_PATH];
  if (!WideName(name, wide, MAX_PATH)) return kPathNotFound;
  const HANDLE file = FileSystemCalls.CreateFileW(wide, access, kShareAll, nullptr, disposition,
                                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(Transfer::kNone);
  *handle = reinterpret_cast<FileHandle>(file);
  return 0;
}

// The kind of file; false with the last error set when the handle has none.
bool FileTypeOf(HANDLE file, DWORD* type) {
  SetLastError(NO_ERROR);
  *type = FileSystemCalls.GetFileType(file);
  return *type != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR;
}

// The directory of a file, flushed so that the file's creation or removal in it is on the disk too.
// It is opened with the one right that creating a file needs; a file system that keeps its
// directories by other means refuses the flush as a function it does not have.
uint16_t FlushDirectory(const wchar_t* directory_name) {
  const HANDLE directory = FileSystemCalls.CreateFileW(
      directory_name, FILE_ADD_FILE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) return LastError(Transfer::kNone);
  uint16_t result = 0;
  if (!FileSystemCalls.FlushFileBuffers(directory)) {
    const DWORD error = GetLastError();
    if (error != ERROR_INVALID_FUNCTION && error != ERROR_NOT_SUPPORTED) {
      result = ErrorNumberFor(error, Transfer::kWrite);
    }
  }
  FileSystemCalls.CloseHandle(directory);
  return result;
}

// The whole file, from its first byte to the largest offset there is, as one range.
constexpr DWORD kWholeFileLow = MAXDWORD;
constexpr DWORD kWholeFileHigh = MAXDWORD;

// A wait for a lock tries it again this often. LockFileEx's own wait cannot be ended by the
// break key: a synchronous one only ends with the lock, and an overlapped one is not granted by
// every system that runs Windows programs (wine never completes it). The break event is the
// clock, so a break ends the wait at once.
constexpr DWORD kLockRetryMilliseconds = 20;

bool TryLock(HANDLE file, DWORD flags) {
  OVERLAPPED whole = {};
  return FileSystemCalls.LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, kWholeFileLow,
                                    kWholeFileHigh, &whole) != 0;
}

// Transfers exactly length bytes at the current position, continuing partial transfers.
uint16_t TransferWhole(HANDLE file, Transfer transfer, char* bytes, int length) {
  const auto total = static_cast<DWORD>(length);
  DWORD done = 0;
  while (done < total) {
    DWORD moved = 0;
    const BOOL transferred =
        transfer == Transfer::kRead
            ? FileSystemCalls.ReadFile(file, bytes + done, total - done, &moved, nullptr)
            : FileSystemCalls.WriteFile(file, bytes + done, total - done, &moved, nullptr);
    if (!transferred) return LastError(transfer);
    if (moved == 0) return transfer == Transfer::kRead ? kShortRead : kShortWrite;
    done += moved;
  }
  return 0;
}

}  // namespace

uint16_t ErrorNumberFor(DWORD error, Transfer transfer) {
  if (error >= ERROR_WRITE_PROTECT && error <= ERROR_GEN_FAILURE) {
    return static_cast<uint16_t>(150 + (error - ERROR_WRITE_PROTECT));
  }
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_ACCESS_DENIED:
    case ERROR_INVALID_HANDLE:
      return static_cast<uint16_t>(error);
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      return 3;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANNOT_MAKE:
    case ERROR_DELETE_PENDING:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_PRIVILEGE_NOT_HELD:
      return 5;
    case ERROR_HANDLE_EOF:
      return kShortRead;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
      return kShortWrite;
    case ERROR_DEV_NOT_EXIST:
    case ERROR_NO_MEDIA_IN_DRIVE:
      return 152;
    case ERROR_IO_DEVICE:
      if (transfer == Transfer::kRead) return 161;
      if (transfer == Transfer::kWrite) return 160;
      return 162;
    default:
      return 162;
  }
}

uint16_t OpenExistingFile(const char* name, FileAccess access, FileHandle* handle) {
  const DWORD rights =
      access == FileAccess::kReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
  return Open(name, rights, OPEN_EXISTING, handle);
}

bool OpenIfThere(const char* name, FileHandle* handle) {
  return Open(name, GENERIC_READ, OPEN_EXISTING, handle) == 0;
}

bool OpenIfThereUnfollowed(const char* name, FileAccess access, FileHandle* handle) {
  // The reparse point itself is opened, not what it names; its status then says it is no plain
  // file. A directory needs the backup semantics to open at all.
  wchar_t wide[MAX_PATH];
  if (!WideName(name, wide, MAX_PATH)) return false;
  const HANDLE file = FileSystemCalls.CreateFileW(
      wide, access == FileAccess::kReadOnly ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE,
      kShareAll, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
      nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  *handle = reinterpret_cast<FileHandle>(file);
  return true;
}

uint16_t OpenOrCreateFile(const char* name, FileHandle* handle) {
  return Open(name, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, handle);
}

uint16_t TakeFileLock(FileHandle handle, FileLock lock, bool wait) {
  const HANDLE file = HandleOf(handle);
  const DWORD flags = lock == FileLock::kExclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
  for (;;) {
    if (BreakRaised()) return kBreakWhileLocking;
    if (TryLock(file, flags)) return 0;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION) {
      // A device takes no lock, and needs none.
      DWORD type;
      if (FileTypeOf(file, &type) && type != FILE_TYPE_DISK) return 0;
      return ErrorNumberFor(error, Transfer::kNone);
    }
    if (!wait) return kLockBusy;
    WaitForSingleObject(BreakEvent(), kLockRetryMilliseconds);
  }
}

uint16_t TruncateFile(FileHandle handle) {
  const HANDLE file = HandleOf(handle);
  DWORD type;
  if (!FileTypeOf(file, &type)) return LastError(Transfer::kNone);
  if (type != FILE_TYPE_DISK) return 0;
  FILE_END_OF_FILE_INFO end = {};
  if (!FileSystemCalls.SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end)) {
    return LastError(Transfer::kWrite);
  }
  return 0;
}

uint16_t PositionFile(FileHandle handle, int64_t offset) {
  LARGE_INTEGER position;
  position.QuadPart = offset;
  if (!FileSystemCalls.SetFilePointerEx(HandleOf(handle), position, nullptr, FILE_BEGIN)) {
    return LastError(Transfer::kNone);
  }
  return 0;
}

uint16_t ReadFileBytes(FileHandle handle, void* buffer, int length) {
  return TransferWhole(HandleOf(handle), Transfer::kRead, static_cast<char*>(buffer), length);
}

uint16_t WriteFileBytes(FileHandle handle, const void* buffer, int length) {
  // Closing the console waits for the record; the transfer only reads from the buffer.
  HoldEndingSignals();
  const uint16_t result = TransferWhole(HandleOf(handle), Transfer::kWrite,
                                        static_cast<char*>(const_cast<void*>(buffer)), length);
  ReleaseEndingSignals();
  return result;
}

uint16_t FlushFile(FileHandle handle) {
  const HANDLE file = HandleOf(handle);
  DWORD type;
  if (!FileTypeOf(file, &type)) return LastError(Transfer::kNone);
  if (type != FILE_TYPE_DISK) return 0;
  if (!FileSystemCalls.FlushFileBuffers(file)) return LastError(Transfer::kWrite);
  return 0;
}

uint16_t CloseFile(FileHandle handle) {
  if (!FileSystemCalls.CloseHandle(HandleOf(handle))) return LastError(Transfer::kNone);
  return 0;
}

int64_t BirthOfFile(FileHandle) {
  // Not known: not every system that runs Windows programs keeps a file's creation time (wine
  // gives the time of its last write, which every change of the book moves). The file's index
  // needs none: NTFS counts each use of a file's record in it, so a file made anew in the place
  // of another has another index.
  return 0;
}

namespace {

// The status of a file of the disk from what Windows tells of its handle: the volume's serial
// number and the file's index, which tell it from every other file as a device and an inode do.
uint16_t StatusOfDiskFile(HANDLE file, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!FileSystemCalls.GetFileInformationByHandle(file, &information)) {
    return LastError(Transfer::kNone);
  }
  status->device = information.dwVolumeSerialNumber;
  status->inode = uint64_t{information.nFileIndexHigh} << 32 | information.nFileIndexLow;
  status->size =
      static_cast<int64_t>(uint64_t{information.nFileSizeHigh} << 32 | information.nFileSizeLow);
  // FILETIME counts 100 ns from 1601; 11,644,473,600 seconds lie between then and 1970.
  const uint64_t ticks = uint64_t{information.ftLastWriteTime.dwHighDateTime} << 32 |
                         information.ftLastWriteTime.dwLowDateTime;
  status->modified = static_cast<int64_t>(ticks / 10000000u) - 11644473600;
  status->modified_ns = static_cast<int64_t>(ticks - 116444736000000000u) * 100;
  status->permissions = 0;
  status->owner = kSystemOwner;
  status->group = kSystemOwner;
  status->links = information.nNumberOfLinks;
  status->regular = (information.dwFileAttributes & kNotPlain) == 0;
  return 0;
}

}  // namespace

uint16_t StatusOfFile(FileHandle handle, FileStatus* status) {
  const HANDLE file = HandleOf(handle);
  DWORD type;
  if (!FileTypeOf(file, &type)) return LastError(Transfer::kNone);
  *status = FileStatus{};
  status->owner = kSystemOwner;
  status->group = kSystemOwner;
  if (type != FILE_TYPE_DISK) return 0;
  return StatusOfDiskFile(file, status);
}

uint16_t StatusOfName(const char* name, FileStatus* status) {
  wchar_t wide[MAX_PATH];
  if (!WideName(name, wide, MAX_PATH)) return kPathNotFound;
  // The name itself, a reparse point not followed, opened with the one right that reading its
  // attributes needs: no sharing of another open refuses it, and it changes nothing.
  const HANDLE file = FileSystemCalls.CreateFileW(
      wide, FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastError(Transfer::kNone);
  *status = FileStatus{};
  status->owner = kSystemOwner;
  status->group = kSystemOwner;
  DWORD type;
  uint16_t result = FileTypeOf(file, &type) ? 0 : LastError(Transfer::kNone);
  // A device under the name (NUL) is no plain file, and has no index.
  if (result == 0 && type == FILE_TYPE_DISK) result = StatusOfDiskFile(file, status);
  FileSystemCalls.CloseHandle(file);
  return result;
}

uint16_t GiveFileGroup(FileHandle, uint32_t) {
  return 0;
}

uint16_t CreateNewFile(const char* name, uint32_t, FileHandle* handle) {
  return Open(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, handle);
}

uint16_t RemoveFile(const char* name) {
  wchar_t wide[MAX_PATH];
  if (!WideName(name, wide, MAX_PATH)) return kPathNotFound;
  if (!FileSystemCalls.DeleteFileW(wide)) return LastError(Transfer::kNone);
  return 0;
}

uint16_t FlushDirectoryOf(const char* name) {
  wchar_t wide[MAX_PATH];
  if (!WideName(name, wide, MAX_PATH)) return kPathNotFound;
  // The directory part of the name. A root keeps its separator (\BOOK gives \ and C:\BOOK gives
  // C:\, not C:, which is the drive's current directory); a name without a separator is in the
  // current directory, of its drive if it names one (C:BOOK gives C:).
  wchar_t* const path = wide[0] != L'\0' && wide[1] == L':' ? wide + 2 : wide;
  wchar_t* end = nullptr;
  for (wchar_t* at = path; *at != L'\0'; ++at) {
    if (*at == L'\\' || *at == L'/') end = at;
  }
  if (end == nullptr) {
    if (path == wide) return FlushDirectory(L".");
    end = path;
  } else if (end == path) {
    ++end;
  }
  *end = L'\0';
  return FlushDirectory(wide);
}

uint16_t RealFileName(const char* name, char* real, int capacity) {
  // Links are rare on Windows and the file system follows them itself; the journal of a linked
  // book stays beside the link. Each backslash that separates is written as "/", which Windows
  // takes too, so that the last part of the name is found as on every system; the second byte of
  // a double-byte character (5Ch among them) stays as it is.
  int length = 0;
  bool trail = false;
  for (; name[length] != '\0'; ++length) {
    if (length + 1 >= capacity) return kPathNotFound;
    const auto b = static_cast<unsigned char>(name[length]);
    real[length] = b == '\\' && !trail ? '/' : name[length];
    trail = !trail && IsCp932LeadByte(b);
  }
  real[length] = '\0';
  return 0;
}

uint16_t RenameFile(const char* from, const char* to, FileHandle* open_target) {
  wchar_t wide_from[MAX_PATH];
  wchar_t wide_to[MAX_PATH];
  if (!WideName(from, wide_from, MAX_PATH) || !WideName(to, wide_to, MAX_PATH)) {
    return kPathNotFound;
  }
  // Its lock goes with it: a run that takes it meanwhile finds the name leading to the new file
  // once it has changed the old one, or changes the old one before it is replaced.
  if (*open_target != -1) {
    FileSystemCalls.CloseHandle(HandleOf(*open_target));
    *open_target = -1;
  }
  if (!FileSystemCalls.MoveFileExW(wide_from, wide_to,
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return LastError(Transfer::kNone);
  }
  return 0;
}

uint16_t RenameToNewName(const char* from, const char* to, bool* taken) {
  *taken = false;
  wchar_t wide_from[MAX_PATH];
  wchar_t wide_to[MAX_PATH];
  if (!WideName(from, wide_from, MAX_PATH) || !WideName(to, wide_to, MAX_PATH)) {
    return kPathNotFound;
  }
  if (FileSystemCalls.MoveFileExW(wide_from, wide_to, MOVEFILE_WRITE_THROUGH)) return 0;
  const DWORD error = GetLastError();
  *taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
  return *taken ? 0 : LastError(Transfer::kNone);
}

uint16_t GiveFileOwner(FileHandle, uint32_t, uint32_t) {
  return 0;
}

uint16_t NameLeadsTo(const char* name, FileHandle handle, bool* leads) {
  *leads = false;
  wchar_t wide[MAX_PATH];
  if (!WideName(name, wide, MAX_PATH)) return kPathNotFound;
  const HANDLE named = FileSystemCalls.CreateFileW(wide, FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return 0;
    return ErrorNumberFor(error, Transfer::kNone);
  }
  BY_HANDLE_FILE_INFORMATION held;
  BY_HANDLE_FILE_INFORMATION found;
  uint16_t result = 0;
  if (!FileSystemCalls.GetFileInformationByHandle(HandleOf(handle), &held) ||
      !FileSystemCalls.GetFileInformationByHandle(named, &found)) {
    result = LastError(Transfer::kNone);
  } else {
    *leads = held.dwVolumeSerialNumber == found.dwVolumeSerialNumber &&
             held.nFileIndexHigh == found.nFileIndexHigh &&
             held.nFileIndexLow == found.nFileIndexLow;
  }
  FileSystemCalls.CloseHandle(named);
  return result;
}

uint16_t FollowableLinks(const char*) {
  // Windows keeps no sticky directories: links are followed as the file system follows them.
  return 0;
}
