#include "companion/sync/sync_merge.h"

#include <bit>
#include <cstring>

#include "companion/base/ics.h"
#include "platform/cp932.h"
#include "store/add.h"
#include "store/calendar.h"
#include "store/regroup.h"

namespace {

// ---- The names of the folder, for finding a file by name and making new ones

const char* NameOfEntry(const SyncInput& input, const SyncPlan& plan, int entry) {
  return entry <= kMaxFolderFiles ? input.files[entry - 1].name
                                  : plan.writes[entry - kMaxFolderFiles - 1].name;
}

int NameSlot(uint64_t name_hash) {
  return static_cast<int>(name_hash & (kNameTableSize - 1));
}

// The table entry of the name, whose NameHash is given, or 0.
int FindName(const SyncInput& input, const MergeWork& work, const SyncPlan& plan, const char* name,
             uint64_t name_hash) {
  for (int at = NameSlot(name_hash);; at = (at + 1) & (kNameTableSize - 1)) {
    const int entry = work.name_table[at];
    if (entry == 0 || strcmp(NameOfEntry(input, plan, entry), name) == 0) return entry;
  }
}

void AddName(MergeWork& work, uint64_t name_hash, int entry) {
  int at = NameSlot(name_hash);
  while (work.name_table[at] != 0) at = (at + 1) & (kNameTableSize - 1);
  work.name_table[at] = static_cast<uint16_t>(entry);
}

// ---- The merge's working state

enum class FileState : uint8_t { kGone, kSame, kChanged };

// The same note, as SameNote has it, of a pair's note (its bytes beyond its text 0). Speed: the
// category, the year and the length as one number first.
bool SameAsPaired(const EntrySlot& slot, const EntrySlot& paired) {
  uint32_t head = 0;
  uint32_t paired_head = 0;
  memcpy(&head, &slot, 4);
  memcpy(&paired_head, &paired, 4);
  if (head != paired_head) return slot.text_length > SlotTextBytes && SameNote(slot, paired);
  return memcmp(slot.text, paired.text, paired.text_length) == 0;
}

// The first slot of the day, not yet claimed, that satisfies same; -1 when none does.
template <typename Same>
int UnclaimedSlot(const MergeWork& work, const DayRecord& record, int day, Same same) {
  // Speed: from the first slot not claimed, as every slot before it is; the pairs of a sync with
  // nothing changed each find their note there.
  for (int i = std::countr_one(work.claimed[day]); i < SlotsPerDay; ++i) {
    const EntrySlot& slot = record.slots[i];
    if (slot.category != kEmptySlot && (work.claimed[day] >> i & 1) == 0 && same(slot)) return i;
  }
  return -1;
}

int Occupied(const DayRecord& record) {
  int count = 0;
  for (const EntrySlot& slot : record.slots) count += slot.category != kEmptySlot ? 1 : 0;
  return count;
}

void Pair(SyncPlan& plan, int day, const EntrySlot& note, const FolderFile& file) {
  SyncedNote& pair = plan.pairs[plan.pair_count++];
  pair.day_index = static_cast<int16_t>(day);
  pair.note = CleanNote(note);
  pair.hash = file.hash;
  pair.seen = file.seen;
  memcpy(pair.name, file.name, strlen(file.name) + 1);
  pair.name_hash = file.name_hash;
}

void Report(SyncPlan& plan, SyncReportKind kind, int file, int day) {
  plan.reports[plan.report_count++] = {kind, file, static_cast<int16_t>(day)};
}

// The pairs of the last sync, each against the book and the folder as they are now.
void MergeLastPairs(const SyncInput& input, MergeWork& work, SyncPlan& plan) {
  for (int i = 0; i < input.last_count; ++i) {
    const SyncedNote& last = input.last[i];
    const int day = last.day_index;
    const int slot = UnclaimedSlot(work, input.book[day], day,
                                   [&](const EntrySlot& s) { return SameAsPaired(s, last.note); });
    if (slot >= 0) work.claimed[day] |= 1u << slot;
    const int entry = FindName(input, work, plan, last.name, last.name_hash);
    const int file = entry == 0 ? -1 : entry - 1;
    FileState state = FileState::kGone;
    if (file >= 0) {
      work.referenced[file] = true;
      const FolderFile& found = input.files[file];
      state = found.hash == last.hash || found.kind == FileKind::kUnread ? FileState::kSame
                                                                         : FileState::kChanged;
    }
    if (state == FileState::kSame) {
      if (slot >= 0 || input.files[file].kind == FileKind::kUnread) {
        if (plan.pair_count == i) ++work.pairs_in_order;
        SyncedNote& pair = plan.pairs[plan.pair_count++];
        pair = last;
        pair.seen = input.files[file].seen;
      } else {
        plan.removes[plan.remove_count++] = file;
      }
      continue;
    }
    if (state == FileState::kGone) {
      if (slot >= 0) work.removed[day] |= 1u << slot;
      continue;
    }
    const FolderFile& changed = input.files[file];
    if (changed.kind != FileKind::kNote) {
      // No note any more (a weekly event, several days): the file is left alone.
      if (slot >= 0) {
        work.removed[day] |= 1u << slot;
        Report(plan, SyncReportKind::kNoLongerNote, file, day);
      }
      continue;
    }
    if (slot >= 0 && changed.day_index == day &&
        SameNoteAsShown(input.book[day].slots[slot], changed.note)) {
      Pair(plan, day, input.book[day].slots[slot], changed);
      continue;
    }
    work.incoming[work.incoming_count++] = {file, i, slot, false};
    if (slot >= 0) work.removed[day] |= 1u << slot;  // put back if the change is not taken
  }
}

// Each incoming note against the book's unpaired notes of its day.
void MatchIncoming(const SyncInput& input, MergeWork& work, SyncPlan& plan) {
  for (int i = 0; i < work.incoming_count; ++i) {
    Incoming& in = work.incoming[i];
    const FolderFile& file = input.files[in.file];
    const int day = file.day_index;
    const int slot = UnclaimedSlot(work, input.book[day], day, [&](const EntrySlot& s) {
      return (work.removed[day] >> (&s - input.book[day].slots) & 1) == 0 &&
             SameNoteAsShown(s, file.note);
    });
    if (slot < 0) continue;
    in.matched = true;
    work.claimed[day] |= 1u << slot;
    Pair(plan, day, input.book[day].slots[slot], file);
  }
}

// The day's record after the sync, taken from the book when the merge first changes it. Speed: a
// sync that changes no day copies none, where the whole book was copied first.
DayRecord& PlannedDay(const SyncInput& input, SyncPlan& plan, int day) {
  if (!plan.day_changed[day]) plan.book[day] = input.book[day];
  return plan.book[day];
}

// The file's note is not taken: the old pair, if any, stays as it was, so that the change is
// tried again by the next sync.
void LeaveOut(const SyncInput& input, SyncPlan& plan, const Incoming& in) {
  if (in.last >= 0) plan.pairs[plan.pair_count++] = input.last[in.last];
  Report(plan, SyncReportKind::kDayFull, in.file, input.files[in.file].day_index);
}

// Takes the unmatched incoming notes of each day, or none of a day they would fill over 20; then
// makes the deletions and regroups every changed day.
void TakeIncoming(const SyncInput& input, MergeWork& work, SyncPlan& plan) {
  int arriving[DaysPerFile] = {};
  for (int i = 0; i < work.incoming_count; ++i) {
    const Incoming& in = work.incoming[i];
    if (!in.matched) ++arriving[input.files[in.file].day_index];
  }
  bool full[DaysPerFile];
  for (int day = 0; day < DaysPerFile; ++day) {
    // Counted by hand: the compiler's popcount is a call into libgcc_s on most x86-64 targets,
    // a library no other part of the programs needs.
    int leaving = 0;
    for (uint32_t bits = work.removed[day]; bits != 0; bits &= bits - 1) ++leaving;
    full[day] = Occupied(input.book[day]) - leaving + arriving[day] > SlotsPerDay;
  }
  for (int i = 0; i < work.incoming_count; ++i) {
    Incoming& in = work.incoming[i];
    if (in.matched || !full[input.files[in.file].day_index]) continue;
    in.matched = true;  // dealt with
    LeaveOut(input, plan, in);
    if (in.replaced_slot >= 0) {
      const int old_day = input.last[in.last].day_index;
      work.removed[old_day] &= ~(1u << in.replaced_slot);
    }
  }
  for (int day = 0; day < DaysPerFile; ++day) {
    if (work.removed[day] == 0) continue;
    DayRecord& record = PlannedDay(input, plan, day);
    plan.day_changed[day] = true;
    for (int s = 0; s < SlotsPerDay; ++s) {
      if ((work.removed[day] >> s & 1) != 0) record.slots[s].category = kEmptySlot;
    }
  }
  for (int i = 0; i < work.incoming_count; ++i) {
    const Incoming& in = work.incoming[i];
    if (in.matched) continue;
    const FolderFile& file = input.files[in.file];
    const int day = file.day_index;
    if (AddSlotNote(PlannedDay(input, plan, day), 0, file.note) < 0) {
      // Only where a change moved a note to another day that kept its old one: the file stays
      // unpaired, and the next sync offers it again.
      Report(plan, SyncReportKind::kDayFull, in.file, day);
      continue;
    }
    plan.day_changed[day] = true;
    Pair(plan, day, file.note, file);
    if (in.last >= 0 && in.replaced_slot < 0) {
      // The book lost the note that the file changed: changed on both sides when the book has a
      // note of that day that no pair holds, the one it was changed to.
      const int old_day = input.last[in.last].day_index;
      const bool both = UnclaimedSlot(work, input.book[old_day], old_day,
                                      [](const EntrySlot&) { return true; }) >= 0;
      Report(plan, both ? SyncReportKind::kBothChanged : SyncReportKind::kChangeKept, in.file, day);
    }
  }
  for (int day = 0; day < DaysPerFile; ++day) {
    if (!plan.day_changed[day]) continue;
    RegroupSlots(plan.book[day]);
  }
}

// A new file for each note of the book that no pair holds: named by the note's identifier as the
// export writes it, with the next number where the name is taken.
void PlanNewFiles(const SyncInput& input, MergeWork& work, SyncPlan& plan) {
  for (int day = 0; day < DaysPerFile; ++day) {
    const DayRecord& record = input.book[day];
    const BookDay date = BookDayOf(day);
    for (int s = 0; s < SlotsPerDay; ++s) {
      const EntrySlot& slot = record.slots[s];
      if (slot.category == kEmptySlot || (work.claimed[day] >> s & 1) != 0 ||
          (work.removed[day] >> s & 1) != 0) {
        continue;
      }
      int occurrence = 1;
      for (int k = 0; k < s; ++k) occurrence += SameNote(record.slots[k], slot) ? 1 : 0;
      NewFile& write = plan.writes[plan.write_count];
      write.day_index = static_cast<int16_t>(day);
      write.note = CleanNote(slot);
      const uint64_t hash = NoteHash(slot);
      // A name that is taken gets the next number; never past 99, as NoteUid writes two digits.
      bool free = false;
      uint64_t name_hash = 0;
      for (; occurrence <= 99 && !free; ++occurrence) {
        const int length = NoteUid(date.month, date.day, hash, occurrence, write.name);
        memcpy(write.name + length, ".ics", 5);
        name_hash = NameHash(write.name, length + 4);
        free = FindName(input, work, plan, write.name, name_hash) == 0;
      }
      if (!free) continue;
      write.occurrence = occurrence - 1;
      AddName(work, name_hash, kMaxFolderFiles + ++plan.write_count);
    }
  }
}

}  // namespace

uint64_t FileHash(const void* bytes, int64_t length) {
  return Fnv1aHash(bytes, length);
}

uint64_t NameHash(const char* name, int length) {
  // Speed: eight bytes a step, where FNV-1a takes one. Each word mixed by a multiply, which
  // carries a difference only upwards, and a shift, which carries it down again.
  constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  const auto mix = [](uint64_t hash, uint64_t word) {
    hash = (hash ^ word) * kMultiplier;
    return hash ^ hash >> 29;
  };
  uint64_t hash = static_cast<uint64_t>(length);
  int i = 0;
  for (; i + 16 <= length; i += 16) {
    uint64_t words[2];
    memcpy(words, name + i, 16);
    hash = mix(mix(hash, words[0]), words[1]);
  }
  if (i + 8 <= length) {
    uint64_t word;
    memcpy(&word, name + i, 8);
    hash = mix(hash, word);
    i += 8;
  }
  if (i < length) {
    uint64_t tail = 0;
    if (length >= 8) {
      memcpy(&tail, name + length - 8, 8);  // the last eight bytes, some of them hashed already
    } else {
      for (; i < length; ++i) tail = tail << 8 | static_cast<unsigned char>(name[i]);
    }
    hash = mix(hash, tail);
  }
  return mix(hash, 0);
}

EntrySlot CleanNote(const EntrySlot& slot) {
  EntrySlot clean{};
  clean.category = slot.category;
  clean.year[0] = slot.year[0];
  clean.year[1] = slot.year[1];
  clean.text_length = static_cast<uint8_t>(SlotTextLength(slot));
  memcpy(clean.text, slot.text, clean.text_length);
  return clean;
}

bool SameNoteAsShown(const EntrySlot& book_slot, const EntrySlot& incoming_note) {
  if (SameNote(book_slot, incoming_note)) return true;
  int length = SlotTextLength(book_slot);
  const auto* text = reinterpret_cast<const unsigned char*>(book_slot.text);
  int i = 0;
  while (i < length - 1) i += IsCp932LeadByte(text[i]) && IsCp932TrailByte(text[i + 1]) ? 2 : 1;
  if (length == SlotTextBytes && i == length - 1 && IsCp932LeadByte(text[i])) --length;
  return book_slot.category == incoming_note.category &&
         SlotYear(book_slot) == SlotYear(incoming_note) &&
         SlotTextLength(incoming_note) == length &&
         memcmp(book_slot.text, incoming_note.text, static_cast<size_t>(length)) == 0;
}

void MergeSync(const SyncInput& input, MergeWork& work, SyncPlan& plan) {
  memset(work.name_table, 0, sizeof work.name_table);
  memset(work.claimed, 0, sizeof work.claimed);
  memset(work.removed, 0, sizeof work.removed);
  memset(work.referenced, 0, sizeof work.referenced);
  work.incoming_count = 0;
  work.pairs_in_order = 0;
  memset(plan.day_changed, 0, sizeof plan.day_changed);
  plan.write_count = plan.remove_count = plan.pair_count = plan.report_count = 0;
  for (int i = 0; i < input.file_count; ++i) AddName(work, input.files[i].name_hash, i + 1);

  MergeLastPairs(input, work, plan);
  for (int i = 0; i < input.file_count; ++i) {
    if (!work.referenced[i] && input.files[i].kind == FileKind::kNote) {
      work.incoming[work.incoming_count++] = {i, -1, -1, false};
    }
  }
  MatchIncoming(input, work, plan);
  TakeIncoming(input, work, plan);
  PlanNewFiles(input, work, plan);
  plan.pairs_as_last = work.pairs_in_order == input.last_count &&
                       plan.pair_count == input.last_count && plan.write_count == 0;
}
