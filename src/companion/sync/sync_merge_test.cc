/*
 * Checks MergeSync against small hand-made books, folders and records of the last sync. Merge
 * turns a Sides value into the arrays that MergeSync reads and fills the shared plan, which
 * BookAfter, Written, Removed, Pairs and Reports then render as strings to compare. The arrays,
 * the plan and the working state are static and overwritten by the next Merge, so a test must read
 * or copy its results before it merges again. No real folder is touched: a file is just a name, a
 * hash and the note it is said to show.
 */
#include "companion/sync/sync_merge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "store/calendar.h"

namespace {

// A note of the book or of a file: day, category, year, text.
struct Note {
  int month, day;
  char category;
  int year;
  std::string text;
};

// The slot starts zeroed so that the bytes beyond the text are 0, as the record's notes require.
// The copy is unchecked: the text must fit the slot.
EntrySlot SlotOf(const Note& note) {
  EntrySlot slot{};
  slot.category = CategoryOfLetter(note.category);
  SetSlotYear(slot, static_cast<int16_t>(note.year));
  slot.text_length = static_cast<uint8_t>(note.text.size());
  memcpy(slot.text, note.text.data(), note.text.size());
  return slot;
}

// A file of the folder: a note file, or another kind; its hash stands for its bytes.
struct File {
  std::string name;
  // Compared with the hash in the pair of the same name: equal means unchanged since the last
  // sync, so 2 against a pair's 1 is a changed file.
  uint64_t hash;
  FileKind kind;
  Note note;
};
// A pair of the last sync.
struct Pair {
  Note note;
  std::string name;
  uint64_t hash;
};

// The three inputs of one merge. An empty last stands for a first sync.
struct Sides {
  std::vector<Note> book;
  std::vector<File> folder;
  std::vector<Pair> last;
};

// Static because they are too large for the stack. Merge clears neither the plan nor the working
// state, so each merge also has to cope with what the one before left there.
DayRecord book[DaysPerFile];
FolderFile files[kMaxFolderFiles];
SyncedNote last[kMaxSyncNotes];
SyncPlan plan;
MergeWork work;

void Merge(const Sides& sides) {
  memset(book, 0, sizeof book);
  for (const Note& note : sides.book) {
    DayRecord& record = book[BookDayIndex(note.month, note.day)];
    // Notes of one day take its slots in the order listed. The search relies on a zeroed slot
    // counting as empty and has no bound, so a test may put at most 20 notes on a day.
    int free = 0;
    while (record.slots[free].category != kEmptySlot) ++free;
    record.slots[free] = SlotOf(note);
  }
  int i = 0;
  for (const File& file : sides.folder) {
    files[i] = FolderFile{};
    snprintf(files[i].name, sizeof files[i].name, "%s", file.name.c_str());
    // The merge finds files by name through this hash, so files and pairs must both be hashed with
    // NameHash over the whole name. Names must stay under kFileNameCapacity, or the copy would be
    // shorter than the length given here.
    files[i].name_hash = NameHash(files[i].name, static_cast<int>(file.name.size()));
    files[i].hash = file.hash;
    files[i].kind = file.kind;
    // Filled in for every kind, though a day and note mean something only for a note file; for the
    // other kinds the merge must ignore them.
    files[i].day_index = BookDayIndex(file.note.month, file.note.day);
    files[i].note = SlotOf(file.note);
    ++i;
  }
  int k = 0;
  for (const Pair& pair : sides.last) {
    // Leaves seen all 0, which means unknown; the cases here turn on hashes alone.
    last[k] = SyncedNote{};
    last[k].day_index = BookDayIndex(pair.note.month, pair.note.day);
    last[k].note = SlotOf(pair.note);
    last[k].hash = pair.hash;
    snprintf(last[k].name, sizeof last[k].name, "%s", pair.name.c_str());
    last[k].name_hash = NameHash(last[k].name, static_cast<int>(pair.name.size()));
    ++k;
  }
  MergeSync({book, files, i, last, k}, work, plan);
}

// The book after the plan, as "MMDD C YEAR text" in slot order.
std::vector<std::string> BookAfter() {
  std::vector<std::string> notes;
  for (int day = 0; day < DaysPerFile; ++day) {
    // The plan's book is filled only for the days it marks as changed; any other day has to be
    // read from the input book.
    for (const EntrySlot& slot : (plan.day_changed[day] ? plan.book : book)[day].slots) {
      if (slot.category == kEmptySlot) continue;
      const BookDay date = BookDayOf(day);
      char head[32];
      snprintf(head, sizeof head, "%02d%02d %c %d ", date.month, date.day,
               CategoryLetter(slot.category), SlotYear(slot));
      notes.push_back(head + std::string(slot.text, SlotTextLength(slot)));
    }
  }
  return notes;
}

std::vector<std::string> Written() {
  std::vector<std::string> texts;
  for (int i = 0; i < plan.write_count; ++i) {
    const EntrySlot& note = plan.writes[i].note;
    texts.emplace_back(note.text, SlotTextLength(note));
  }
  return texts;
}

// The plan holds indexes into the files, and Merge fills those in the order of sides.folder. The
// argument must therefore be the Sides of the latest Merge, or the names come out wrong.
std::vector<std::string> Removed(const Sides& sides) {
  std::vector<std::string> names;
  for (int i = 0; i < plan.remove_count; ++i) names.push_back(sides.folder[plan.removes[i]].name);
  return names;
}

// The pairs of the record, as "name text".
std::vector<std::string> Pairs() {
  std::vector<std::string> pairs;
  for (int i = 0; i < plan.pair_count; ++i) {
    pairs.push_back(std::string(plan.pairs[i].name) + " " +
                    std::string(plan.pairs[i].note.text, SlotTextLength(plan.pairs[i].note)));
  }
  return pairs;
}

std::vector<std::string> Reports(const Sides& sides) {
  // Indexed by the value of SyncReportKind, so the order must follow the enum: kDayFull is 2 and
  // gives "full".
  static const char* kKinds[] = {"kept", "both", "full", "gone"};
  std::vector<std::string> reports;
  for (int i = 0; i < plan.report_count; ++i) {
    reports.push_back(std::string(kKinds[static_cast<int>(plan.reports[i].kind)]) + " " +
                      sides.folder[plan.reports[i].file].name);
  }
  return reports;
}

using Texts = std::vector<std::string>;

// All three fall on one day, so that a case can have the book gain a note on the day of a changed
// file. Birthday and party differ in text alone.
const Note kBirthday = {5, 1, 'A', 1968, "birthday"};
const Note kParty = {5, 1, 'A', 1968, "party"};
const Note kDinner = {5, 1, 'B', 2001, "dinner"};
constexpr auto kNote = FileKind::kNote;

// The rows are brace-initialised in this order, so the trailing empty braces of a row stand for
// written, removed and reports, in that order.
struct Row {
  const char* name;
  Sides sides;
  Texts book_after;
  Texts written;
  Texts removed;
  Texts reports;
};

TEST(SyncMerge, RulesOfTheThreeWayMerge) {
  // The expected book is in slot order, and a note taken in is not simply appended: in the row
  // changed on both sides, dinner holds the first slot, yet party comes out before it.
  const std::vector<Row> rows = {
      {"nothing changed",
       {{kBirthday}, {{"b.ics", 1, kNote, kBirthday}}, {{kBirthday, "b.ics", 1}}},
       {"0501 A 1968 birthday"},
       {},
       {},
       {}},
      {"added to the book",
       {{kBirthday, kDinner}, {{"b.ics", 1, kNote, kBirthday}}, {{kBirthday, "b.ics", 1}}},
       {"0501 A 1968 birthday", "0501 B 2001 dinner"},
       {"dinner"},
       {},
       {}},
      {"deleted from the book",
       {{}, {{"b.ics", 1, kNote, kBirthday}}, {{kBirthday, "b.ics", 1}}},
       {},
       {},
       {"b.ics"},
       {}},
      {"added to the folder",
       {{}, {{"d.ics", 7, kNote, kDinner}}, {}},
       {"0501 B 2001 dinner"},
       {},
       {},
       {}},
      {"changed in the folder",
       {{kBirthday, kDinner}, {{"b.ics", 2, kNote, kParty}}, {{kBirthday, "b.ics", 1}}},
       {"0501 A 1968 party", "0501 B 2001 dinner"},
       {"dinner"},
       {},
       {}},
      {"deleted from the folder",
       {{kBirthday, kDinner},
        {{"d.ics", 1, kNote, kDinner}},
        {{kBirthday, "b.ics", 1}, {kDinner, "d.ics", 1}}},
       {"0501 B 2001 dinner"},
       {},
       {},
       {}},
      {"deleted from the book, changed in the folder: the change is kept",
       {{}, {{"b.ics", 2, kNote, kParty}}, {{kBirthday, "b.ics", 1}}},
       {"0501 A 1968 party"},
       {},
       {},
       {"kept b.ics"}},
      {"changed on both sides: both kept",
       {{kDinner}, {{"b.ics", 2, kNote, kParty}}, {{kBirthday, "b.ics", 1}}},
       {"0501 A 1968 party", "0501 B 2001 dinner"},
       {"dinner"},
       {},
       {"both b.ics"}},
      {"deleted on both sides", {{}, {}, {{kBirthday, "b.ics", 1}}}, {}, {}, {}, {}},
      {"a first sync pairs the same notes and copies the others",
       {{kBirthday, kBirthday, kDinner},
        {{"x.ics", 1, kNote, kBirthday}, {"p.ics", 2, kNote, kParty}},
        {}},
       {"0501 A 1968 birthday", "0501 A 1968 birthday", "0501 A 1968 party", "0501 B 2001 dinner"},
       {"birthday", "dinner"},
       {},
       {}},
      {"a sync cut short after the book took a change finds it there",
       {{kParty}, {{"b.ics", 2, kNote, kParty}}, {{kBirthday, "b.ics", 1}}},
       {"0501 A 1968 party"},
       {},
       {},
       {}},
      {"a file changed to the same note is only remembered",
       {{kBirthday}, {{"b.ics", 5, kNote, kBirthday}}, {{kBirthday, "b.ics", 1}}},
       {"0501 A 1968 birthday"},
       {},
       {},
       {}},
      {"a file that is no note any more takes its note out of the book, and stays",
       {{kBirthday}, {{"b.ics", 2, FileKind::kOther, kBirthday}}, {{kBirthday, "b.ics", 1}}},
       {},
       {},
       {},
       {"gone b.ics"}},
      {"other events are never removed nor taken",
       {{}, {{"weekly.ics", 3, FileKind::kOther, kBirthday}}, {}},
       {},
       {},
       {},
       {}},
      {"a file that could not be read keeps its pair",
       {{}, {{"b.ics", 9, FileKind::kUnread, kBirthday}}, {{kBirthday, "b.ics", 1}}},
       {},
       {},
       {},
       {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Merge(row.sides);
    EXPECT_EQ(BookAfter(), row.book_after);
    EXPECT_EQ(Written(), row.written);
    EXPECT_EQ(Removed(row.sides), row.removed);
    EXPECT_EQ(Reports(row.sides), row.reports);
    // Every note of the book after the sync is paired with one file, once the new ones are
    // written; a file that could not be read keeps its pair whatever the book holds.
    bool unread = false;
    for (const File& file : row.sides.folder) unread = unread || file.kind == FileKind::kUnread;
    if (!unread) {
      // In the first-sync row the book ends with 4 notes: x.ics and p.ics give 2 pairs, and the
      // second birthday and dinner give 2 writes.
      EXPECT_EQ(plan.pair_count + plan.write_count, static_cast<int>(row.book_after.size()));
    } else {
      // Here the book is empty and the pair remains, so the sum above would be 1 against 0.
      EXPECT_EQ(plan.pair_count, 1);
    }
  }
}

// The day starts with 20 notes: 19 unpaired and one paired with c.ics. Replacing that one and
// adding x and y would make 22, so all three are refused, although the change to c.ics alone would
// have fitted.
TEST(SyncMerge, ADayThatWouldHoldMoreThan20TakesNoneOfItsIncomingNotes) {
  Sides sides;
  for (const char* text : {"n0", "n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9", "n10", "n11",
                           "n12", "n13", "n14", "n15", "n16", "n17", "n18"}) {
    sides.book.push_back({5, 1, 'A', 2000, text});
  }
  sides.folder = {{"x.ics", 1, kNote, {5, 1, 'C', 0, "x"}},
                  {"y.ics", 2, kNote, {5, 1, 'C', 0, "y"}},
                  {"z.ics", 3, kNote, {5, 2, 'C', 0, "z"}},
                  // a change on the full day: its old note and pair stay
                  {"c.ics", 4, kNote, {5, 1, 'A', 2000, "changed"}}};
  const Note old = {5, 1, 'A', 2000, "old"};
  sides.book.push_back(old);
  // Hash 9 against the file's 4 marks c.ics as changed. Without this pair it would be one more new
  // file.
  sides.last.push_back({old, "c.ics", 9});
  Merge(sides);
  // The file of a recorded pair is reported before the new files, although c.ics comes last in the
  // folder.
  EXPECT_EQ(Reports(sides), (Texts{"full c.ics", "full x.ics", "full y.ics"}));
  const Texts after = BookAfter();
  // The 20 notes that stayed on the full day, and z on the next day, which has room.
  ASSERT_EQ(after.size(), 21u);
  EXPECT_EQ(after.back(), "0502 C 0 z");
  EXPECT_EQ(after[19], "0501 A 2000 old");
  // z and the old pair: x and y stay unpaired, for the next sync to offer again.
  EXPECT_EQ(Pairs(), (Texts{"c.ics old", "z.ics z"}));
  // The 19 unpaired notes still get their files: a full day stops what comes in, not what goes
  // out.
  EXPECT_EQ(plan.write_count, 19);
  EXPECT_EQ(plan.remove_count, 0);
}

TEST(SyncMerge, NewFilesAreNamedByTheNotesIdentifierAndNeverTakeAName) {
  Sides sides;
  sides.book = {kBirthday, kBirthday};
  Merge(sides);
  ASSERT_EQ(plan.write_count, 2);
  // Copied out of the plan, since the second Merge below overwrites it and both names are needed
  // after that.
  const std::string first = plan.writes[0].name;
  const std::string second = plan.writes[1].name;
  EXPECT_EQ(first.substr(0, 12), "kalvet-0501-");
  EXPECT_EQ(first.substr(first.size() - 6), "-1.ics");
  EXPECT_EQ(second.substr(second.size() - 6), "-2.ics");
  // The first name held by an event that is no note: the note takes the next number.
  sides.book = {kBirthday};
  sides.folder = {{first, 1, FileKind::kOther, kBirthday}};
  Merge(sides);
  ASSERT_EQ(plan.write_count, 1);
  // The same name as in the first merge, because it is built from the note's identifier and the
  // occurrence, not from what the folder holds.
  EXPECT_EQ(std::string(plan.writes[0].name), second);
  EXPECT_EQ(plan.writes[0].occurrence, 2);
}

TEST(SyncMerge, TheSameNoteAsTheExportShowsIt) {
  // A 60-byte text whose cut left a lone lead byte: the export, and so the file, ends before it.
  Note cut = {1, 1, 'A', 0, std::string(59, 'a') + "\x82"};
  Note shown = {1, 1, 'A', 0, std::string(59, 'a')};
  EXPECT_TRUE(SameNoteAsShown(SlotOf(cut), SlotOf(shown)));
  EXPECT_TRUE(SameNoteAsShown(SlotOf(cut), SlotOf(cut)));
  // The order of arguments matters: a lone lead byte at the end is forgiven in the book's text,
  // never in the incoming one.
  EXPECT_FALSE(SameNoteAsShown(SlotOf(shown), SlotOf(cut)));
  EXPECT_FALSE(SameNoteAsShown(SlotOf(kBirthday), SlotOf({5, 1, 'B', 1968, "birthday"})));
  EXPECT_FALSE(SameNoteAsShown(SlotOf(kBirthday), SlotOf({5, 1, 'A', 1969, "birthday"})));
  // The merge must use the same comparison. Were the bytes compared strictly, the file's note
  // would be added as a second one and the book's note written to a new file.
  Sides sides;
  sides.book = {cut};
  sides.folder = {{"f.ics", 1, kNote, shown}};
  Merge(sides);
  EXPECT_EQ(plan.write_count, 0);
  EXPECT_EQ(BookAfter().size(), 1u);
  EXPECT_EQ(Pairs().size(), 1u);
}

}  // namespace
