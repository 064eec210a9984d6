#include "companion/readers/vcard_reader.h"

#include <cstring>

#include "companion/readers/content_line.h"
#include "companion/readers/import_format.h"
#include "store/calendar.h"

namespace {

constexpr int kNameCapacity = 1100;
// The dates a card can give: a birthday and anniversaries.
constexpr int kCardDates = 4;

struct Card {
  int64_t line;
  char name[kNameCapacity];  // FN
  int name_length;
  char parts[kNameCapacity];  // N's parts, joined by spaces
  int parts_length;
  char uid[kIncomingUidCapacity];
  int uid_length;
  bool uid_cut;
  CalendarDate dates[kCardDates];
  int64_t date_lines[kCardDates];
  int date_count;
  bool bad_date;  // told as a problem: the card is not counted as one without dates
};

// A date of the reduced forms that vCard 4.0 allows without a day of the year: a year alone
// (1968), a year and a month (1968-05), a month alone (--05) or a day alone (---01).
bool IsDateWithoutDay(const char* value, int length) {
  auto digits = [&](int from, int count) {
    for (int i = from; i < from + count; ++i) {
      if (value[i] < '0' || value[i] > '9') return false;
    }
    return true;
  };
  if (length == 4 && value[0] == '-') return value[1] == '-' && digits(2, 2);
  if (length == 4) return digits(0, 4);
  if (length == 7) return digits(0, 4) && value[4] == '-' && digits(5, 2);
  if (length == 5) return value[0] == '-' && value[1] == '-' && value[2] == '-' && digits(3, 2);
  return false;
}

void TakeDate(Card& card, const ContentLine& line, IncomingNotes& notes) {
  const char* type = nullptr;
  int type_length = 0;
  if (FindParam(line, "VALUE", &type, &type_length) && IsName(type, type_length, "text")) return;
  CalendarDate date;
  if (!ParseCalendarDate(line.value, line.value_length, &date)) {
    if (!IsDateWithoutDay(line.value, line.value_length)) {
      AddIncomingProblem(notes, IncomingFault::kBadDate, line.line);
      card.bad_date = true;
    }
    return;
  }
  // An address book that keeps no year for the date writes one of its own and names it.
  const char* omitted = nullptr;
  int omitted_length = 0;
  if (date.has_year && FindParam(line, "X-APPLE-OMIT-YEAR", &omitted, &omitted_length) &&
      omitted_length == 4 && line.value_length >= 4 && memcmp(omitted, line.value, 4) == 0) {
    date.has_year = false;
  }
  if (card.date_count == kCardDates) return;
  card.date_lines[card.date_count] = line.line;
  card.dates[card.date_count++] = date;
}

void TakeProperty(Card& card, const ContentLine& line, IncomingNotes& notes) {
  if (LineIs(line, "FN")) {
    card.name_length = UnescapeValue(line, card.name, kNameCapacity);
  } else if (LineIs(line, "N")) {
    int at = 0;
    card.parts_length = 0;
    while (at < line.value_length && card.parts_length < kNameCapacity / 2) {
      char part[kContentLineCapacity];
      int used = 0;
      const int length = UnescapeText(line.value + at, line.value_length - at, ';', part, &used);
      at += used + 1;
      if (length == 0) continue;
      const int room = kNameCapacity - card.parts_length - 1;
      const int take = length < room ? length : room;
      if (card.parts_length > 0) card.parts[card.parts_length++] = ' ';
      memcpy(card.parts + card.parts_length, part, static_cast<size_t>(take));
      card.parts_length += take;
    }
  } else if (LineIs(line, "UID")) {
    card.uid_length = UnescapeValue(line, card.uid, kIncomingUidCapacity);
    card.uid_cut = line.value_length > kIncomingUidCapacity;
  } else if (LineIs(line, "BDAY") || LineIs(line, "ANNIVERSARY") || LineIs(line, "X-ANNIVERSARY")) {
    TakeDate(card, line, notes);
  }
}

void EndCard(const Card& card, IncomingNotes& notes) {
  if (card.date_count == 0) {
    if (!card.bad_date) ++notes.skipped[kSkipContactNoDate];
    return;
  }
  const bool named = card.name_length > 0;
  EntrySlot slot{};
  const SlotTextResult text = SlotTextFromUtf8(named ? card.name : card.parts,
                                               named ? card.name_length : card.parts_length, slot);
  if (text.fault != IncomingFault::kNone) {
    AddIncomingProblem(notes, text.fault, card.line, text.code);
    return;
  }
  slot.category = notes.default_category != 0 ? notes.default_category : SlotCategory{1};
  for (int i = 0; i < card.date_count; ++i) {
    const CalendarDate& date = card.dates[i];
    SetSlotYear(slot, static_cast<int16_t>(date.has_year ? date.year : 0));
    if (!AddIncomingNote(notes, card.date_lines[i], BookDayIndex(date.month, date.day), slot,
                         text.cut, {card.uid, card.uid_length, card.uid_cut})) {
      return;
    }
  }
}

// What one reading of a text holds: its lines and the card being read.
struct VcardReading {
  ContentLineReader lines;
  Card card;
};

void ReadVcard(VcardReading& reading, const char* text, int64_t length, IncomingNotes& notes) {
  ContentLineReader& reader = reading.lines;
  Card& card = reading.card;
  StartContentLines(reader, text, length);
  bool in_card = false;
  int depth = 0;  // of components inside the card (vCard 2.1's AGENT may hold one)
  ContentLine line;
  int64_t last_line = 1;
  while (NextContentLine(reader, &line)) {
    last_line = line.line;
    if (line.no_colon) {
      AddIncomingProblem(notes, IncomingFault::kNoColon, line.line);
      continue;
    }
    const bool card_name = IsName(line.value, line.value_length, "VCARD");
    if (LineIs(line, "BEGIN")) {
      if (in_card) {
        ++depth;
      } else if (card_name) {
        in_card = true;
        depth = 0;
        memset(&card, 0, sizeof card);
        card.line = line.line;
      } else {
        AddIncomingProblem(notes, IncomingFault::kUnmatchedEnd, line.line);
      }
      continue;
    }
    if (LineIs(line, "END")) {
      if (in_card && depth > 0) {
        --depth;
      } else if (in_card && card_name) {
        in_card = false;
        EndCard(card, notes);
      } else {
        AddIncomingProblem(notes, IncomingFault::kUnmatchedEnd, line.line);
      }
      continue;
    }
    if (in_card && depth == 0) TakeProperty(card, line, notes);
  }
  if (in_card) AddIncomingProblem(notes, IncomingFault::kUnclosed, last_line);
}

}  // namespace

bool LooksLikeVcard(const char* text, int64_t length) {
  return BeginsWithLine(text, length, "BEGIN:VCARD");
}

void ReadVcardText(const char* text, int64_t length, IncomingNotes& notes) {
  VcardReading reading;
  ReadVcard(reading, text, length, notes);
}

namespace {

bool ReadVcardInput(const ImportInput& input, IncomingNotes& notes, ImportReport&) {
  ReadVcardText(input.text, input.length, notes);
  return true;
}

}  // namespace

const ImportFormat kVcardImport = {"vCard", LooksLikeVcard, ReadVcardInput};
