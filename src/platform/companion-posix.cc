// The services of the companion commands on POSIX: standard output whose failures are told,
// standard error, input streams, the signals held while a book is written, the local date
// and message catalogues (gettext, and those built in).
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stddef.h>
#ifndef KALVET_STATIC
#include <libintl.h>
#endif
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/builtin_catalogue.h"
#include "platform/charset.h"
#include "platform/companion.h"
#include "platform/error_numbers-posix.h"
#include "platform/file.h"
#include "platform/posix_io-posix.h"
#include "platform/system_calls-posix.h"

#ifndef KALVET_STATIC
// Where the message catalogues are installed, the same place seen from the directory of the
// installed programs, so that a package or a tree installed elsewhere finds its own, and where
// the build tree holds them beside its programs.
#ifndef KALVET_LOCALEDIR
#define KALVET_LOCALEDIR "/usr/local/share/locale"
#endif
#ifndef KALVET_LOCALEDIR_FROM_BINDIR
#define KALVET_LOCALEDIR_FROM_BINDIR "../share/locale"
#endif
#ifndef KALVET_LOCALEDIR_IN_BUILD_TREE
#define KALVET_LOCALEDIR_IN_BUILD_TREE "locale"
#endif
#endif

namespace {

bool output_closed_at_start = false;

#ifndef KALVET_STATIC
// The message catalogues are kalvet.mo in <dir>/<language>/LC_MESSAGES.
constexpr char kTextDomain[] = "kalvet";

// The catalogues beside the running program, as installed (bin/../share/locale) or as the build
// tree holds them (locale beside the programs); else none. The program is found by the kernel's
// own name for it, never by argv[0] or a search of PATH, which the caller chooses.
const char* CataloguesBesideProgram() {
  static char directory[4096];
  char program[sizeof directory];
  const ssize_t length = readlink("/proc/self/exe", program, sizeof program);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof program) return nullptr;
  program[length] = '\0';
  const char* slash = strrchr(program, '/');
  if (slash == nullptr) return nullptr;
  const auto folder = static_cast<size_t>(slash + 1 - program);
  constexpr const char* kPlaces[] = {KALVET_LOCALEDIR_FROM_BINDIR, KALVET_LOCALEDIR_IN_BUILD_TREE};
  for (const char* relative : kPlaces) {
    const size_t size = strlen(relative) + 1;
    if (folder + size > sizeof directory) continue;
    memcpy(directory, program, folder);
    memcpy(directory + folder, relative, size);
    struct stat status;
    if (stat(directory, &status) == 0 && S_ISDIR(status.st_mode)) return directory;
  }
  return nullptr;
}
#endif

}  // namespace

void StartCompanion() {
  output_closed_at_start = (FillClosedStandardDescriptors() & (1 << STDOUT_FILENO)) != 0;
  IgnoreBrokenPipes();
}

void SetOutputCharset(const char*) {
  // A terminal takes bytes in the locale's character set: what is written goes as it is.
}

uint16_t WriteOutput(const char* bytes, int length) {
  constexpr uint16_t kInvalidHandle = 6;
  if (output_closed_at_start) return kInvalidHandle;
  auto left = static_cast<size_t>(length);
  while (left > 0) {
    const ssize_t put = RetryInterrupted([&] { return write(STDOUT_FILENO, bytes, left); });
    if (put < 0 && errno == EPIPE) return kOutputClosed;
    if (put < 0) return ErrorNumberFor(errno, Transfer::kWrite);
    if (put == 0) return ErrorNumberFor(ENOSPC, Transfer::kWrite);
    bytes += put;
    left -= static_cast<size_t>(put);
  }
  return 0;
}

void WriteErrorOutput(const char* bytes, int length) {
  WriteAll(STDERR_FILENO, bytes, static_cast<size_t>(length));
}

uint16_t ReadSomeBytes(FileHandle handle, void* buffer, int capacity, int* got) {
  const ssize_t read_now = RetryInterrupted(
      [&] { return read(static_cast<int>(handle), buffer, static_cast<size_t>(capacity)); });
  if (read_now < 0) return ErrorNumberFor(errno, Transfer::kRead);
  *got = static_cast<int>(read_now);
  return 0;
}

void HoldInterrupts() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  for (const int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

CivilDate LocalToday() {
  const time_t now = time(nullptr);
  struct tm local;
  if (localtime_r(&now, &local) == nullptr) return {1970, 1, 1};
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

LocalTime LocalTimeOf(int64_t seconds) {
  const time_t moment = static_cast<time_t>(seconds);
  struct tm local;
  if (localtime_r(&moment, &local) == nullptr) {
    // Out of the system's range: the time in UTC.
    if (gmtime_r(&moment, &local) == nullptr) return {1970, 1, 1, 0, 0, 0};
  }
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

namespace {

// The catalogue built in that the locale's name chooses, as gettext would choose one.
const BuiltInCatalogue* BuiltInCatalogueOfLocale() {
  return ChooseBuiltInCatalogue(getenv("LC_ALL"), getenv("LC_MESSAGES"), getenv("LANG"),
                                getenv("LANGUAGE"));
}

// The built-in translation in the locale's character set, which its name tells; the message
// itself where there is none.
const char* TranslatedFrom(const BuiltInCatalogue* catalogue, const char* message) {
  if (catalogue == nullptr) return message;
  const char* translated = BuiltInTranslationIn(catalogue, message, LocaleCharset());
  return translated != nullptr ? translated : message;
}

}  // namespace

#ifdef KALVET_STATIC

const char* Translate(const char* message) {
  // A static C library loads a locale only from files made for it, and gettext would load iconv's
  // modules for any set but the catalogue's: the catalogues are built in, chosen by the locale's
  // name.
  static const BuiltInCatalogue* catalogue = nullptr;
  static bool chosen = false;
  if (!chosen) {
    chosen = true;
    catalogue = BuiltInCatalogueOfLocale();
  }
  return TranslatedFrom(catalogue, message);
}

#else

const char* Translate(const char* message) {
  // The catalogues are looked up only when a message is shown, mostly on the way out. Where the
  // locale of the messages is not installed, gettext would give every message as it is: its name
  // still says the language, and the catalogue built in speaks it.
  static bool bound = false;
  static const BuiltInCatalogue* built_in = nullptr;
  if (!bound) {
    bound = true;
    setlocale(LC_CTYPE, "");
    if (setlocale(LC_MESSAGES, "") == nullptr) built_in = BuiltInCatalogueOfLocale();
    const char* directory = getenv("KALVET_LOCALEDIR");
    if (directory == nullptr || *directory == '\0') directory = CataloguesBesideProgram();
    bindtextdomain(kTextDomain, directory != nullptr ? directory : KALVET_LOCALEDIR);
    // Shift_JIS as kalvet writes it, CP932, where gettext would convert to the locale's own
    // Shift_JIS and guess at what that lacks (a full-width tilde as "~").
    if (NamesCp932(LocaleCharset())) bind_textdomain_codeset(kTextDomain, "CP932");
  }
  if (built_in != nullptr) return TranslatedFrom(built_in, message);
  return dgettext(kTextDomain, message);
}

#endif

namespace {

// A folder's opening: a loop of links and a name of another file each their own.
uint16_t FolderErrorFor(int error) {
  if (error == ELOOP) return kLinkLoop;
  if (error == ENOTDIR) return kNotAFolder;
  return ErrorNumberFor(error, Transfer::kNone);
}

}  // namespace

uint16_t CompanionOpenError(const char* name, uint16_t error_number) {
  if (error_number != ErrorNumberFor(ELOOP, Transfer::kNone)) return error_number;
  struct stat status;
  return stat(name, &status) != 0 && errno == ELOOP ? kLinkLoop : error_number;
}

#if defined(__linux__)
// Linux: the folder read by getdents64 into the listing's own room, its names used in place.
uint16_t OpenFolder(const char* name, FolderListing* listing) {
  const int folder = open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return FolderErrorFor(errno);
  listing->handle = folder;
  listing->first_pending = false;
  listing->entries_at = 0;
  listing->entries_end = 0;
  return 0;
}

const char* NextFolderName(FolderListing* listing) {
  for (;;) {
    if (listing->entries_at >= listing->entries_end) {
      const ssize_t got =
          getdents64(static_cast<int>(listing->handle), listing->entries, sizeof listing->entries);
      if (got <= 0) return nullptr;  // the end, or a folder that cannot be read further
      listing->entries_at = 0;
      listing->entries_end = static_cast<int>(got);
    }
    const char* entry = listing->entries + listing->entries_at;
    unsigned short record_length = 0;
    memcpy(&record_length, entry + offsetof(dirent64, d_reclen), sizeof record_length);
    listing->entries_at += record_length;
    const char* name = entry + offsetof(dirent64, d_name);
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    // The name ends in the last eight bytes of its entry, padded with zeros to eight. Speed: its
    // length found there, not by a search from its start.
    const int room = record_length - static_cast<int>(offsetof(dirent64, d_name));
    int length = room > 8 ? room - 8 : 0;
    while (name[length] != '\0') ++length;
    if (length >= static_cast<int>(sizeof listing->name)) continue;
    listing->name_length = length;
    return name;
  }
}

void CloseFolder(FolderListing* listing) {
  close(static_cast<int>(listing->handle));
}
#else
uint16_t OpenFolder(const char* name, FolderListing* listing) {
  DIR* folder = opendir(name);
  if (folder == nullptr) return FolderErrorFor(errno);
  listing->handle = reinterpret_cast<intptr_t>(folder);
  listing->first_pending = false;
  return 0;
}

const char* NextFolderName(FolderListing* listing) {
  DIR* folder = reinterpret_cast<DIR*>(listing->handle);
  for (;;) {
    const dirent* entry = readdir(folder);
    if (entry == nullptr) return nullptr;
    const char* name = entry->d_name;
    if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
    const size_t length = strlen(name);
    if (length >= sizeof listing->name) continue;
    listing->name_length = static_cast<int>(length);
    return name;
  }
}

void CloseFolder(FolderListing* listing) {
  closedir(reinterpret_cast<DIR*>(listing->handle));
}
#endif

bool IsFolder(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}

bool FileSystemFlushes() {
#if defined(__linux__)
  return true;
#else
  return false;
#endif
}

uint16_t FlushFileSystemOf(const char* folder) {
  const int fd = RetryInterrupted(
      [&] { return FileSystemCalls.open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0); });
  if (fd < 0) return ErrorNumberFor(errno, Transfer::kNone);
  const int synced = RetryInterrupted([&] { return FileSystemCalls.syncfs(fd); });
  const int error = errno;
  FileSystemCalls.close(fd);
  return synced != 0 ? ErrorNumberFor(error, Transfer::kWrite) : 0;
}

uint16_t OpenFolderForLock(const char* name, FileHandle* handle) {
  const int fd = open(name, O_RDONLY | O_DIRECTORY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return FolderErrorFor(errno);
  *handle = fd;
  return 0;
}

uint32_t RunNumber() {
  return static_cast<uint32_t>(getpid());
}
