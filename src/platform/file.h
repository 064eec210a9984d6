// The data file, its journal and their directory: opening, locking, transferring, flushing and
// removing files by name.
#pragma once

#include <cstdint>

// Each operation returns 0 on success or the error number of its failure. A failing system call is
// mapped as the original machine's numbers: 2 not found, 3 path not found, 4 too many open files,
// 5 access denied, 6 invalid handle, 100 short read, 101 short write or disk full, 150
// write-protected, 152 not ready, 160 write fault, 161 read fault, 162 anything else.

// An open file of the system: a descriptor, or a handle, as an integer.
using FileHandle = intptr_t;

enum class FileAccess { kReadOnly, kReadWrite };
enum class FileLock { kShared, kExclusive };

// Returned by TakeFileLock without waiting when another run holds a lock that excludes this one.
constexpr uint16_t kLockBusy = 0xFFFE;
// Returned by TakeFileLock when the break key ended the wait.
constexpr uint16_t kBreakWhileLocking = 0xFFFF;

// Opens an existing file; it is never created, and the open never waits (a FIFO included). A
// directory is refused for reading only as for reading and writing.
uint16_t OpenExistingFile(const char* name, FileAccess access, FileHandle* handle);
// Opens an existing file for reading if it can be; false on any failure, whatever its cause. For a
// look that most runs make in vain, where the cause would not change what follows.
bool OpenIfThere(const char* name, FileHandle* handle);
// The same, for reading or for reading and writing, but a symbolic link (on Windows a reparse
// point) under the name is not followed: it gives false, as a missing file does. A directory, a
// FIFO or a device may open, and its status says what it is.
bool OpenIfThereUnfollowed(const char* name, FileAccess access, FileHandle* handle);
// Opens the file for reading and writing, creating it (mode 0666 less the umask) when it is
// missing.
uint16_t OpenOrCreateFile(const char* name, FileHandle* handle);
// Takes the lock on an open file. Without wait, a lock that another run holds gives kLockBusy at
// once; with wait, the call waits for it. A break raised before the call or during the wait gives
// kBreakWhileLocking.
uint16_t TakeFileLock(FileHandle handle, FileLock lock, bool wait);
// Cuts a regular file to length 0; a device is left as it is.
uint16_t TruncateFile(FileHandle handle);
uint16_t PositionFile(FileHandle handle, int64_t offset);
// Transfers exactly length bytes at the current position, continuing partial transfers. A read
// that meets the end of the file gives 100, a write that stays short 101. A write once started is
// not cut short by the signals that end a run.
uint16_t ReadFileBytes(FileHandle handle, void* buffer, int length);
uint16_t WriteFileBytes(FileHandle handle, const void* buffer, int length);
// Flushes written data to the disk. A file that is not a regular file needs no flush.
uint16_t FlushFile(FileHandle handle);
uint16_t CloseFile(FileHandle handle);

// What the system knows of an open file: what tells it from another, its size, its permission
// bits, its time of change and how many names it has.
struct FileStatus {
  uint64_t device;
  uint64_t inode;
  int64_t size;      // bytes
  int64_t modified;  // time of the last change, in seconds since 1970-01-01 00:00 UTC
  // The times of the last change of its bytes and of its status (or bytes), in nanoseconds since
  // 1970, as finely as the file system keeps them; 0 where the system does not say.
  int64_t modified_ns;
  int64_t changed_ns;
  uint32_t permissions;  // the file's read and write bits; 0 where the system has none
  uint32_t owner;        // the owning user and group; kSystemOwner where the system has none
  uint32_t group;
  uint32_t links;  // the names of the file, hard links all; 0 where the system does not say
  bool regular;    // a plain file, not a device, a pipe, a directory or a link
};
// Whether the two statuses are of the same file, under whatever names: the device and inode, on
// Windows the volume's serial number and the file's index.
constexpr bool SameFile(const FileStatus& a, const FileStatus& b) {
  return a.device == b.device && a.inode == b.inode;
}
// The owner that may write every file: root. Windows keeps no owner of this kind, and every file
// counts as the system's own.
constexpr uint32_t kSystemOwner = 0;
uint16_t StatusOfFile(FileHandle handle, FileStatus* status);
// When the open file was made, in nanoseconds since 1970-01-01 00:00 UTC, where the system keeps
// it: a file made anew under the name of another has a new one, whatever number it is given. 0
// where it is not known (always on Windows, whose file index tells a file made anew).
int64_t BirthOfFile(FileHandle handle);
// The status of the name itself, a symbolic link (or reparse point) not followed: a link is not
// regular. 2 when nothing is there.
uint16_t StatusOfName(const char* name, FileStatus* status);

// Creates a file that must not exist yet, for reading and writing, with exactly the permission
// bits given; an existing file of that name gives 5.
uint16_t CreateNewFile(const char* name, uint32_t permissions, FileHandle* handle);
// Gives the open file the group given (a member of that group may do so); Windows keeps no
// groups, and does nothing.
uint16_t GiveFileGroup(FileHandle handle, uint32_t group);
uint16_t RemoveFile(const char* name);
// Puts the file named from in the place of the one named to, in one step: a file under to is
// replaced, and anyone who opens to then opens the new one. Where to is a link, from should be
// the name of the file it leads to. The file under to that the run holds open (and locked), or
// -1: Windows replaces no file that is open, and closes it first (setting it to -1); POSIX keeps
// it open, and its lock, until the caller closes it.
uint16_t RenameFile(const char* from, const char* to, FileHandle* open_target);
// Gives the file named from the name to where nothing has that name yet, in one step; where
// something has, nothing changes and *taken is set: a file that another program put there since
// the caller looked is never replaced.
uint16_t RenameToNewName(const char* from, const char* to, bool* taken);
// Gives the open file the owner and group given where the user may (root may), else the group
// alone where the user may; Windows keeps neither, and does nothing.
uint16_t GiveFileOwner(FileHandle handle, uint32_t owner, uint32_t group);
// Flushes the directory that holds the named file, so that its creation or removal is on the disk.
uint16_t FlushDirectoryOf(const char* name);

// The name of the file itself when name is a symbolic link (followed to the end), else name as it
// is; at most capacity bytes with the terminating 0. Its separators are "/" (Windows takes them
// as well as backslashes), so that its last part is found the same way on every system.
uint16_t RealFileName(const char* name, char* real, int capacity);

// Whether the name, links followed, still leads to the open file: false where it leads to another
// file (one renamed over it) or to none. The error number where the name cannot be looked at.
uint16_t NameLeadsTo(const char* name, FileHandle handle, bool* leads);

// Whether a link under the name, and each link it leads to, may be followed by the rule that the
// kernel applies where it protects links (fs.protected_symlinks): a link in a sticky directory
// that anyone may write is followed only by its owner or when the directory's owner owns it too.
// 0 where every link may be followed (or none is there), 5 as the kernel refuses one, whether or
// not the system enforces the rule.
uint16_t FollowableLinks(const char* name);
