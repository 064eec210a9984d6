#include "companion/import/import.h"

#include <algorithm>
#include <cstring>

#include "companion/base/book.h"
#include "companion/base/check_places.h"
#include "companion/base/companion_report.h"
#include "companion/base/day_name.h"
#include "companion/base/options.h"
#include "companion/import/import_options.h"
#include "companion/readers/import_charset.h"
#include "companion/readers/import_format.h"
#include "companion/readers/import_report.h"
#include "companion/readers/incoming.h"
#include "platform/ascii.h"
#include "platform/charset.h"
#include "platform/companion.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/terminal.h"
#include "services/numbers.h"
#include "store/add.h"
#include "store/calendar.h"
#include "store/day_book_file.h"
#include "store/regroup.h"

namespace {

// ---- The run

// More notes than this cannot fit in any book.
constexpr int kMaxNotes = DaysPerFile * SlotsPerDay;
// One input is read whole before it is read as notes.
constexpr int64_t kInputCapacity = int64_t{32} << 20;
// The paths of the inputs that gave notes, one after the other with their terminators; and as
// much room for the names of a folder's files that one pass over it keeps.
constexpr int kPathPoolCapacity = 1 << 20;
constexpr int kMaxFolderFiles = 16384;

// The whole book, read under the lock and changed in memory; then the changed days, packed at its
// front, are written in one call. A day's record as the book holds it is kept, for the journal of
// the change, once the day is about to change.
struct BookChange {
  DayRecord book[DaysPerFile];
  DayRecord book_as_read[DaysPerFile];
  bool day_changed[DaysPerFile];
  int16_t changed_days[DaysPerFile];
  uint32_t taken_slots[DaysPerFile];  // with --merge: the notes of each day that were found again
  // Where the search for a day's free slot begins: after the slot of its last new note, since the
  // notes fill a day from its first free slot on.
  int8_t free_from[DaysPerFile];
};

// The names of a folder's files that one pass over it keeps: the first of them in the order of
// their names, from after the last pass's, as many as fit.
struct FolderBatch {
  const char* names[kMaxFolderFiles];
  int count;
  char pools[2][kPathPoolCapacity];
  int pool;  // which pool the names are in
  int used;
  // Where the pass stopped keeping names: every name from this one on is left for the next pass.
  char ceiling[sizeof FolderListing::name];
  bool full;
};

// Everything one import holds, from the command line to the book's change: some 45 MB, in the
// static storage of RunImport.
struct ImportRun {
  ImportOptions options;
  ImportReport report;
  IncomingNote notes[kMaxNotes];
  const char* note_source[kMaxNotes];  // the input each note came from
  IncomingNotes incoming;
  char input[kInputCapacity];
  char path_pool[kPathPoolCapacity];
  int path_pool_used;
  BookChange change;
  FolderBatch folder_batch;
};

// The formats an input may be, in the order they are tried: the first that knows the text reads
// it, and the last, which knows any, one that none of the others knows.
constexpr const ImportFormat* kImportFormats[] = {&kIcsImport, &kVcardImport, &kJsonImport,
                                                  &kCsvImport};

// ---- The inputs

[[noreturn]] void NothingImported() {
  Fail(nullptr, Translate("nothing was imported; the book is unchanged"));
}

int64_t ReadWhole(ImportRun& run, const char* where, FileHandle handle) {
  int64_t have = 0;
  for (;;) {
    const int64_t room = kInputCapacity - have;
    if (room == 0) {
      // Full: one byte more tells a file of exactly the capacity from a larger one.
      char more = 0;
      int got = 0;
      const uint16_t error = ReadSomeBytes(handle, &more, 1, &got);
      if (error != 0) Fail(where, FileErrorText(error));
      if (got == 0) return have;
      Fail(where, Translate("larger than %s bytes, more than any calendar of notes"),
           DecimalOf(kInputCapacity).text);
    }
    int got = 0;
    const uint16_t error = ReadSomeBytes(
        handle, run.input + have, room > (1 << 30) ? (1 << 30) : static_cast<int>(room), &got);
    if (error != 0) Fail(where, FileErrorText(error));
    if (got == 0) return have;
    have += got;
  }
}

constexpr const char* kSkippedKinds[] = {
    Translatable("events that repeat other than every year on their day"),
    Translatable("events over more than one day"),
    Translatable("changed occurrences of repeating events"),
    Translatable("tasks"),
    Translatable("journal entries"),
    Translatable("events without a date"),
    Translatable("other calendar components"),
    Translatable("contacts without a birthday or an anniversary"),
    Translatable("cancelled events"),
    Translatable("contacts without a name"),
};
static_assert(sizeof kSkippedKinds / sizeof kSkippedKinds[0] == kSkipKinds);

// The notes of one input, told apart by their content.
void ReadText(ImportRun& run, const char* where, int64_t length) {
  IncomingNotes& incoming = run.incoming;
  const int first = incoming.count;
  incoming.problem_count = 0;
  incoming.notice_count = 0;
  const ImportFormat* format = kImportFormats[0];
  for (const ImportFormat* candidate : kImportFormats) {
    format = candidate;
    if (format->knows == nullptr || format->knows(run.input, length)) break;
  }
  const ReadEnd end =
      format->read({where, run.input, length, run.options.encoding}, incoming, run.report);
  RequireCharset(end.charset_problem, end.charset);
  if (!end.read) NothingImported();
  ReportIncomingProblems(run.report, where, incoming);
  for (int i = first; i < incoming.count; ++i) {
    run.note_source[i] = where;
    if (!run.notes[i].cut) continue;
    ReportNotice(run.report, where, run.notes[i].line,
                 Translate("the text is longer than the 60 bytes of a note; its first %s bytes "
                           "are kept"),
                 DecimalOf(run.notes[i].slot.text_length).text);
  }
}

void ReadInputFile(ImportRun& run, const char* name) {
  FileHandle handle = -1;
  const uint16_t error = OpenExistingFile(name, FileAccess::kReadOnly, &handle);
  if (error != 0) FailToOpen(name, CompanionOpenError(name, error));
  const int64_t length = ReadWhole(run, name, handle);
  CloseFile(handle);
  ReadText(run, name, length);
}

// A calendar's or an address book's file by its name's end, in any case.
bool IsCalendarFile(const char* name) {
  const size_t length = strlen(name);
  if (name[0] == '.' || length < 5) return false;
  const char* end = name + length - 4;
  char lower[5] = {};
  for (int i = 0; i < 4; ++i) lower[i] = AsciiLower(end[i]);
  return strcmp(lower, ".ics") == 0 || strcmp(lower, ".vcf") == 0;
}

void SortBatch(FolderBatch& batch) {
  std::sort(batch.names, batch.names + batch.count,
            [](const char* a, const char* b) { return strcmp(a, b) < 0; });
}

// The first half of the names kept, the rest left for the next pass, to make room.
void HalveBatch(FolderBatch& batch) {
  SortBatch(batch);
  const int kept = batch.count / 2;
  memcpy(batch.ceiling, batch.names[kept], strlen(batch.names[kept]) + 1);
  batch.full = true;
  char* pool = batch.pools[1 - batch.pool];
  int used = 0;
  for (int i = 0; i < kept; ++i) {
    const size_t length = strlen(batch.names[i]) + 1;
    memcpy(pool + used, batch.names[i], length);
    batch.names[i] = pool + used;
    used += static_cast<int>(length);
  }
  batch.pool = 1 - batch.pool;
  batch.used = used;
  batch.count = kept;
}

// Every .ics and .vcf file of the folder, in the order of their names: a pass over the folder
// for each batch of names, so that a folder of any number of files is read in the room of one.
// The path of a file that gave notes is kept for the report of their faults.
void ReadInputFolder(ImportRun& run, const char* folder) {
  FolderBatch& batch = run.folder_batch;
  const size_t folder_length = strlen(folder);
  const bool separated = folder_length > 0 && folder[folder_length - 1] == '/';
  bool any = false;
  char last[sizeof FolderListing::name] = "";
  for (bool first_pass = true;; first_pass = false) {
    FolderListing listing;
    const uint16_t error = OpenFolder(folder, &listing);
    if (error != 0) FailToOpen(folder, error);
    batch.count = batch.used = 0;
    batch.full = false;
    for (const char* name = NextFolderName(&listing); name != nullptr;
         name = NextFolderName(&listing)) {
      if (!IsCalendarFile(name)) continue;
      if (!first_pass && strcmp(name, last) <= 0) continue;
      if (batch.full && strcmp(name, batch.ceiling) >= 0) continue;
      const size_t length = strlen(name) + 1;
      if (batch.count == kMaxFolderFiles ||
          length > static_cast<size_t>(kPathPoolCapacity - batch.used)) {
        HalveBatch(batch);
        if (strcmp(name, batch.ceiling) >= 0) continue;
      }
      char* kept = batch.pools[batch.pool] + batch.used;
      memcpy(kept, name, length);
      batch.used += static_cast<int>(length);
      batch.names[batch.count++] = kept;
    }
    CloseFolder(&listing);
    SortBatch(batch);
    for (int i = 0; i < batch.count; ++i) {
      // The path at the free end of the pool of paths, and kept there only if it gave notes.
      const size_t length = folder_length + (separated ? 0 : 1) + strlen(batch.names[i]) + 1;
      if (length > static_cast<size_t>(kPathPoolCapacity - run.path_pool_used)) {
        Fail(folder, Translate("more files than one run reads"));
      }
      char* path = run.path_pool + run.path_pool_used;
      memcpy(path, folder, folder_length);
      size_t at = folder_length;
      if (!separated) path[at++] = '/';
      strcpy(path + at, batch.names[i]);
      // A folder by a calendar's name holds no events of this one: said, not read as a file.
      if (IsFolder(path)) {
        ReportProblem(run.report, path, 0, Translate("a folder, not a calendar's file"), nullptr);
        continue;
      }
      any = true;
      const int notes_before = run.incoming.count;
      ReadInputFile(run, path);
      if (run.incoming.count > notes_before) run.path_pool_used += static_cast<int>(length);
    }
    if (!batch.full) break;
    const char* end = batch.names[batch.count - 1];
    memcpy(last, end, strlen(end) + 1);
  }
  if (!any) {
    ReportProblem(run.report, folder, 0, Translate("no .ics or .vcf file in the folder"), nullptr);
  }
}

void ReadInputs(ImportRun& run) {
  ImportOptions& options = run.options;
  IncomingNotes& incoming = run.incoming;
  incoming.notes = run.notes;
  incoming.capacity = kMaxNotes;
  incoming.default_category = options.category;
  if (options.operand_count == 0) options.operands[options.operand_count++] = "-";
  for (int i = 0; i < options.operand_count; ++i) {
    const char* operand = options.operands[i];
    if (strcmp(operand, "-") == 0) {
      const char* where = Translate("standard input");
      ReadText(run, where, ReadWhole(run, where, kStandardInput));
    } else if (IsFolder(operand)) {
      ReadInputFolder(run, operand);
    } else {
      ReadInputFile(run, operand);
    }
  }
  for (int kind = 0; kind < kSkipKinds; ++kind) {
    if (incoming.skipped[kind] == 0) continue;
    Complain(nullptr, 0, Translate("skipped (%1$s): %2$s"), Translate(kSkippedKinds[kind]),
             DecimalOf(incoming.skipped[kind]).text);
  }
}

// ---- The book

// The length of the slot's text as its export gives it: without a lead byte that the 60-byte cut
// left alone at its end, so that a note read back from a book's CSV is that note.
int ExportedLength(const EntrySlot& slot) {
  const int length = SlotTextLength(slot);
  const auto* text = reinterpret_cast<const unsigned char*>(slot.text);
  int i = 0;
  while (i < length - 1) i += Cp932CharacterSize(text, i, length);
  return length == SlotTextBytes && i == length - 1 && IsCp932LeadByte(text[i]) ? length - 1
                                                                                : length;
}

// The note stands for the slot: the same category and year, and the same text, byte for byte or
// as the slot's export gives it.
bool SameAsSlot(const EntrySlot& note, const EntrySlot& slot) {
  if (slot.category != note.category || SlotYear(slot) != SlotYear(note)) return false;
  const int length = note.text_length;
  if (memcmp(slot.text, note.text, static_cast<size_t>(length)) != 0) return false;
  return SlotTextLength(slot) == length || ExportedLength(slot) == length;
}

// The note is one that the day held when it was read, and that no earlier note of the input was
// taken for: each note of the book stands for one note of the input, so that a day that holds a
// note twice takes it twice more only from an input that has it four times.
bool AlreadyThere(const BookChange& change, const IncomingNote& note, uint32_t& taken) {
  // Until the day changes, the book's record is the day as read.
  const DayRecord& record = change.day_changed[note.day_index] ? change.book_as_read[note.day_index]
                                                               : change.book[note.day_index];
  for (int i = 0; i < SlotsPerDay; ++i) {
    if ((taken >> i & 1) != 0 || !SameAsSlot(note.slot, record.slots[i])) continue;
    taken |= 1u << i;
    return true;
  }
  return false;
}

struct Counts {
  int added;
  int skipped;
};

Counts AddNotes(ImportRun& run, const DayBook& day_book) {
  BookChange& change = run.change;
  Counts counts = {0, 0};
  ReadAllDayRecords(day_book, change.book);
  for (int i = 0; i < run.incoming.count; ++i) {
    const IncomingNote& note = run.notes[i];
    const int day = note.day_index;
    if (run.options.merge && AlreadyThere(change, note, change.taken_slots[day])) {
      ++counts.skipped;
      continue;
    }
    DayRecord& record = change.book[day];
    if (!change.day_changed[day]) change.book_as_read[day] = record;
    const int slot = AddSlotNote(record, change.free_from[day], note.slot);
    if (slot < 0) {
      const BookDay book_day = BookDayOf(day);
      ReportProblem(run.report, run.note_source[i], note.line,
                    Translate("%s would hold more than 20 notes"),
                    MonthDayNameOf(book_day.month, book_day.day).text);
      continue;
    }
    change.free_from[day] = static_cast<int8_t>(slot + 1);
    ++counts.added;
    // Regrouped after its first new note, which may fill a gap of a damaged record, and once
    // after its last: the same order as a regrouping after each note, since the later notes go
    // after all the others.
    if (!change.day_changed[day]) RegroupSlots(record);
    change.day_changed[day] = true;
  }
  for (int day = 0; day < DaysPerFile; ++day) {
    if (change.day_changed[day]) RegroupSlots(change.book[day]);
  }
  return counts;
}

void WriteChanges(BookChange& change, DayBook& day_book) {
  int count = 0;
  for (int day = 0; day < DaysPerFile; ++day) {
    if (!change.day_changed[day]) continue;
    if (count != day) {
      change.book[count] = change.book[day];
      change.book_as_read[count] = change.book_as_read[day];
    }
    change.changed_days[count++] = static_cast<int16_t>(day);
  }
  if (count > 0) {
    WriteDayRecords(day_book, change.book, change.book_as_read, change.changed_days, count);
  }
}

}  // namespace

void RunImport(int argc, char** argv) {
  // The run's one value; static storage, since it is far larger than a stack.
  static ImportRun run;
  StartCompanion();
  NameCompanion("kalvet-import");
  run.options = ParseImportOptions(argc, argv);
  const ImportOptions& options = run.options;
  // A set that cannot be used is a fault of the command line, told before anything is read.
  if (options.encoding != nullptr) {
    InputCharset named;
    RequireCharset(OpenInputCharset(options.encoding, &named), options.encoding);
  }
  ReadInputs(run);

  FileStatus facts;
  DayBook day_book = OpenBook(options.book, BookUse::kChange, &facts);
  const Counts counts = AddNotes(run, day_book);
  if (run.report.problems > 0) {
    ReportWhatWasNotShown(run.report);
    NothingImported();
  }
  // From here the import completes: the break key and the ending signals wait for its end.
  HoldInterrupts();
  WriteChanges(run.change, day_book);
  // The notes are on the disk: a close that fails cannot undo them, and says so, so that no one
  // imports them again.
  if (const uint16_t close_error = CloseDayBook(day_book, kCheckImportClose); close_error != 0) {
    Complain(options.book, 0, Translate("the notes were added, but closing it failed: %s"),
             FileErrorText(close_error));
  }
  ReportWhatWasNotShown(run.report);
  if (options.merge) {
    Complain(nullptr, 0, Translate("notes added: %1$s; already in the book: %2$s"),
             DecimalOf(counts.added).text, DecimalOf(counts.skipped).text);
  }
  EndProcess(0);
}
