// What the companion commands need of the system beyond the data file: their standard streams,
// their interrupts, today's date and the message catalogues.
#pragma once

#include <cstdint>

#include "platform/file.h"

// kalvet-export, kalvet-import and kalvet-sync run as Unix tools: they read named files or
// standard input, write to standard output and tell what went wrong on standard error. They never
// call StartPlatform: the terminal stays as the user set it, and the break key keeps its default
// action, which ends the process at once; harmless while they read or wait for the lock, and held
// back (HoldInterrupts) before they change the book.

// Sets up a run of a companion command: a standard descriptor that is closed is opened on
// /dev/null, so that no file the run opens can take its place, and a closed pipe on standard
// output is told by WriteOutput rather than by SIGPIPE.
void StartCompanion();

// Returned by WriteOutput when the reader of standard output has gone (a closed pipe).
constexpr uint16_t kOutputClosed = 0xFFFD;

// Writes all bytes to standard output: 0, kOutputClosed, or the error number of the failure (101
// for a full disk; 6 when the run was started with standard output closed).
uint16_t WriteOutput(const char* bytes, int length);

// The character set of the bytes given to WriteOutput (FileCharset() until told otherwise). A
// file or a pipe takes the bytes as they are; a Windows console takes the characters they stand
// for, whatever its code page.
void SetOutputCharset(const char* charset);

// Writes the bytes, in the locale's character set, to standard error, ignoring failure.
void WriteErrorOutput(const char* bytes, int length);

// Standard input, for ReadSomeBytes.
constexpr FileHandle kStandardInput = 0;

// Reads what is there, at most capacity bytes, into buffer; *got is 0 at the end of the input.
uint16_t ReadSomeBytes(FileHandle handle, void* buffer, int capacity, int* got);

// Holds back the break key and the signals that end a run until the process ends: from here on
// the run completes whatever is pressed.
void HoldInterrupts();

// Today in the local time zone.
struct CivilDate {
  int year;
  int month;  // 1 to 12
  int day;    // 1 to 31
};
CivilDate LocalToday();

// A moment, in seconds since 1970-01-01 00:00 UTC, as the local clock shows it: for the times
// that a calendar writes in UTC, which fall on the day the user sees them.
struct LocalTime {
  int year, month, day, hour, minute, second;
};
LocalTime LocalTimeOf(int64_t seconds_since_1970);

// The message in the user's language (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) and in the locale's
// character set, from the catalogues installed with the program: beside it (bin/../share/locale),
// else where the build meant to install them; KALVET_LOCALEDIR names another directory of them.
// Where the locale is not installed its name still chooses, from the catalogues built into the
// program, as it does in the static programs, which load none. On Windows the same variables
// choose where one of them is set, else the user's language for the interface, and the character
// set is the ANSI code page. The message itself when there is no translation.
const char* Translate(const char* message);

// The companions' own results beside the error numbers they share with kalvet, whose
// path-not-found (3) stands for more than one cause: a name that is a loop of symbolic links, and
// a folder's name that is some other file. kalvet itself never sees them.
constexpr uint16_t kLinkLoop = 0xFFFC;
constexpr uint16_t kNotAFolder = 0xFFFB;

// The error number of a failed opening of the named file as the companions tell it: kLinkLoop
// where a path-not-found came of a loop of symbolic links, else the error number itself.
uint16_t CompanionOpenError(const char* name, uint16_t error_number);

// The names in a folder, one at a time, without "." and "..", in the system's order: for reading
// every file of a calendar folder. Names are those the other calls of files take.
struct FolderListing {
  intptr_t handle;
  bool first_pending;  // Windows: the first name was found with the opening
  int name_length;     // the current name's length in bytes
  char name[776];      // the current name (Windows: up to 259 characters, 3 bytes each)
  // Linux: the entries of one call of the system, and where the next one starts. Speed: a call a
  // few hundred names, each taken where the system put it, with no copy.
  int entries_at;
  int entries_end;
  alignas(8) char entries[32768];
};
// 0, or the error number of the failure, kLinkLoop and kNotAFolder included.
uint16_t OpenFolder(const char* name, FolderListing* listing);
// The next name, kept in the listing until the next call (its length in name_length); null at
// the end.
const char* NextFolderName(FolderListing* listing);
void CloseFolder(FolderListing* listing);
// True when the name, links followed, is a folder.
bool IsFolder(const char* name);

// Whether FlushFileSystemOf makes what was written to the files of a file system durable in one
// call (Linux's syncfs). Where it does not, each file is flushed itself (FlushFile).
bool FileSystemFlushes();
// Flushes to the disk what was written to every file of the file system that holds the named
// folder, in one call: many new files of the folder made durable together. 0, or the error
// number of the failure.
uint16_t FlushFileSystemOf(const char* folder);
// Opens the folder itself (links followed), for a lock taken on it with TakeFileLock, which every
// run on the folder shares whatever its book. Windows locks no folder: there the handle is -1,
// and a lock of it is left untaken. 0, or the error number of the failure, kLinkLoop and
// kNotAFolder included.
uint16_t OpenFolderForLock(const char* name, FileHandle* handle);
// A number that no other run going on at the same time has: the process's.
uint32_t RunNumber();
