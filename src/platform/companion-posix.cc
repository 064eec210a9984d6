// The services of the companion commands on POSIX: standard output whose failures are told,
// standard error, input streams, the signals held while a book is written, the local date
// and message catalogues (gettext).
#include <dirent.h>
#include <errno.h>
#include <libintl.h>
#include <locale.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/companion.h"
#include "platform/cp932_utf8.h"
#include "platform/error_numbers-posix.h"
#include "platform/file.h"
#include "platform/posix_io-posix.h"

// Where the message catalogues are installed, and the same place seen from the directory of the
// installed programs, so that a package or a tree installed elsewhere finds its own.
#ifndef KALVET_LOCALEDIR
#define KALVET_LOCALEDIR "/usr/local/share/locale"
#endif
#ifndef KALVET_LOCALEDIR_FROM_BINDIR
#define KALVET_LOCALEDIR_FROM_BINDIR "../share/locale"
#endif

namespace {

// The message catalogues are kalvet.mo in <dir>/<language>/LC_MESSAGES.
constexpr char kTextDomain[] = "kalvet";

bool output_closed_at_start = false;

// The catalogues beside the running program, when it is installed with them; else none.
const char* CataloguesBesideProgram() {
  static char directory[4096];
  const ssize_t length = readlink("/proc/self/exe", directory, sizeof directory);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof directory) return nullptr;
  directory[length] = '\0';
  char* slash = strrchr(directory, '/');
  constexpr char kRelative[] = KALVET_LOCALEDIR_FROM_BINDIR;
  if (slash == nullptr ||
      static_cast<size_t>(slash + 1 - directory) + sizeof kRelative > sizeof directory) {
    return nullptr;
  }
  memcpy(slash + 1, kRelative, sizeof kRelative);
  struct stat status;
  if (stat(directory, &status) != 0 || !S_ISDIR(status.st_mode)) return nullptr;
  return directory;
}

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

const char* Translate(const char* message) {
  // The catalogues are looked up only when a message is shown, mostly on the way out.
  static bool bound = false;
  static bool catalogues = true;
  static bool catalogues_in_cp932 = false;
  if (!bound) {
    bound = true;
    setlocale(LC_CTYPE, "");
    setlocale(LC_MESSAGES, "");
#ifdef KALVET_STATIC
    // The catalogues are UTF-8; gettext would load iconv's modules to give them in any other
    // character set. They are taken as UTF-8 and converted here for CP932, else not used.
    catalogues_in_cp932 = NamesCp932(LocaleCharset());
    if (!catalogues_in_cp932 && !NamesUtf8(LocaleCharset())) catalogues = false;
    bind_textdomain_codeset(kTextDomain, "UTF-8");
#endif
    const char* directory = getenv("KALVET_LOCALEDIR");
    if (directory == nullptr || *directory == '\0') directory = CataloguesBesideProgram();
    bindtextdomain(kTextDomain, directory != nullptr ? directory : KALVET_LOCALEDIR);
  }
  if (!catalogues) return message;
  const char* translated = dgettext(kTextDomain, message);
  if (!catalogues_in_cp932 || translated == message) return translated;
  // A few messages are in use at once (a format and its arguments): each has a buffer of its own
  // for a while.
  static char converted[4][512];
  static int next = 0;
  char* out = converted[next];
  next = (next + 1) % 4;
  const Conversion done = Utf8ToCp932(translated, strlen(translated), out, sizeof converted[0] - 1);
  if (done.stop != ConvertStop::kDone) return message;
  out[done.written] = '\0';
  return out;
}

uint16_t OpenFolder(const char* name, FolderListing* listing) {
  DIR* folder = opendir(name);
  if (folder == nullptr) return ErrorNumberFor(errno, Transfer::kNone);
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
    memcpy(listing->name, name, length + 1);
    return listing->name;
  }
}

void CloseFolder(FolderListing* listing) {
  closedir(reinterpret_cast<DIR*>(listing->handle));
}

bool IsFolder(const char* name) {
  struct stat status;
  return stat(name, &status) == 0 && S_ISDIR(status.st_mode);
}
