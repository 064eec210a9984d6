#include "companion/readers/vcard_reader.h"

#include <cstddef>
#include <cstring>

#include "companion/readers/content_line.h"
#include "companion/readers/import_format.h"
#include "platform/charset.h"
#include "platform/companion.h"
#include "store/calendar.h"

namespace {

constexpr int kNameCapacity = 1100;
// The dates a card can give: a birthday, anniversaries and the dates of its own labels.
constexpr int kCardDates = 8;
constexpr int kLabelCapacity = 64;
constexpr int kGroupCapacity = 16;

// Which date of a contact a note is.
enum class DateKind { kBirthday, kAnniversary, kLabelled };

struct CardDate {
  CalendarDate date;
  int64_t line;
  DateKind kind;
  char group[kGroupCapacity];  // Apple's X-ABDATE: the group that its X-ABLabel shares
  int group_length;
};

struct CardLabel {
  char group[kGroupCapacity];
  int group_length;
  char text[kLabelCapacity];  // UTF-8
  int length;
};

struct Card {
  int64_t line;
  int name_length;
  int parts_length;
  int uid_length;
  bool uid_cut;
  int date_count;
  int label_count;
  bool bad_date;  // told as a problem: the card is not counted as one without dates
  bool bad_name;  // told as a problem too
  // The texts and lists last: each is read only as far as its length or count tells, so that a
  // card begins with the members above cleared, and these as they are.
  char name[kNameCapacity];   // FN, in UTF-8
  char parts[kNameCapacity];  // N's parts, joined by spaces
  char uid[kIncomingUidCapacity];
  CardDate dates[kCardDates];
  CardLabel labels[kCardDates];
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

void TakeDate(Card& card, const ContentLine& line, DateKind kind, IncomingNotes& notes) {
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
  CardDate& taken = card.dates[card.date_count++];
  taken = {date, line.line, kind, {}, 0};
  taken.group_length = line.group_length < kGroupCapacity ? line.group_length : 0;
  memcpy(taken.group, line.group, static_cast<size_t>(taken.group_length));
}

// The line's value as UTF-8 text, still escaped: quoted-printable decoded, and in UTF-8 from the
// set its CHARSET names (vCard 2.1's phones write Shift_JIS, mail programs ISO-8859-1). False,
// with a problem, when its bytes are no characters of that set.
bool TextOf(const ContentLine& line, char* out, int capacity, int* length, IncomingNotes& notes) {
  const char* value = line.value;
  int value_length = line.value_length < capacity ? line.value_length : capacity;
  char decoded[kContentLineCapacity];
  if (line.quoted_printable) {
    value_length = DecodeQuotedPrintable(value, value_length, decoded);
    value = decoded;
  }
  const char* charset = nullptr;
  int charset_length = 0;
  if (!FindParam(line, "CHARSET", &charset, &charset_length)) charset_length = 0;
  if (!ToUtf8(charset, charset_length, value, value_length, out, capacity, length)) {
    AddIncomingProblem(notes, IncomingFault::kNotInCharset, line.line);
    return false;
  }
  return true;
}

// Apple's own labels are written "_$!<Anniversary>!$_"; a user's as they were typed.
void TakeLabel(Card& card, const ContentLine& line, IncomingNotes& notes) {
  if (card.label_count == kCardDates || line.group_length >= kGroupCapacity) return;
  char text[kContentLineCapacity];
  int length = 0;
  if (!TextOf(line, text, kContentLineCapacity, &length, notes)) return;
  CardLabel& label = card.labels[card.label_count++];
  label.group_length = line.group_length;
  memcpy(label.group, line.group, static_cast<size_t>(line.group_length));
  char unescaped[kContentLineCapacity];
  const int unescaped_length =
      AsOneLine(unescaped, UnescapeText(text, length, '\0', unescaped, nullptr));
  const char* from = unescaped;
  int from_length = unescaped_length;
  if (from_length >= 8 && memcmp(from, "_$!<", 4) == 0 &&
      memcmp(from + from_length - 4, ">!$_", 4) == 0) {
    from += 4;
    from_length -= 8;
  }
  int kept = from_length < kLabelCapacity ? from_length : kLabelCapacity;
  // A longer label is cut at the start of a UTF-8 character.
  while (kept < from_length && kept > 0 &&
         (static_cast<unsigned char>(from[kept]) & 0xC0) == 0x80) {
    --kept;
  }
  label.length = kept;
  memcpy(label.text, from, static_cast<size_t>(label.length));
}

// The kinds of line the reader tells apart, in the order of kVcardLineNames.
enum VcardLine {
  kBeginLine,
  kEndLine,
  kFormattedNameLine,
  kNameLine,
  kUidLine,
  kBirthdayLine,
  kAnniversaryLine,
  kOtherAnniversaryLine,
  kMsAnniversaryLine,
  kEvolutionAnniversaryLine,
  kLabelledDateLine,
  kLabelLine,
  kOtherLine,
};
constexpr LineName kVcardLineNames[] = {
    Named("BEGIN"),
    Named("END"),
    Named("FN"),
    Named("N"),
    Named("UID"),
    Named("BDAY"),
    Named("ANNIVERSARY"),
    Named("X-ANNIVERSARY"),
    Named("X-MS-ANNIVERSARY"),
    Named("X-EVOLUTION-ANNIVERSARY"),
    Named("X-ABDATE"),
    Named("X-ABLABEL"),
};
static_assert(sizeof kVcardLineNames / sizeof kVcardLineNames[0] == kOtherLine);
constexpr LineKinds kVcardLineKinds = MakeLineKinds(kVcardLineNames);

void TakeProperty(Card& card, const ContentLine& line, int kind, IncomingNotes& notes) {
  if (kind == kFormattedNameLine) {
    char text[kContentLineCapacity];
    int length = 0;
    if (!TextOf(line, text, kContentLineCapacity, &length, notes)) {
      card.bad_name = true;
      return;
    }
    const int unescaped = UnescapeText(text, length < kNameCapacity ? length : kNameCapacity, '\0',
                                       card.name, nullptr);
    card.name_length = AsOneLine(card.name, unescaped);
  } else if (kind == kNameLine) {
    char text[kContentLineCapacity];
    int text_length = 0;
    if (!TextOf(line, text, kContentLineCapacity, &text_length, notes)) {
      card.bad_name = true;
      return;
    }
    int at = 0;
    card.parts_length = 0;
    while (at < text_length && card.parts_length < kNameCapacity / 2) {
      char part[kContentLineCapacity];
      int used = 0;
      int length = UnescapeText(text + at, text_length - at, ';', part, &used);
      length = AsOneLine(part, length);
      at += used + 1;
      if (length == 0) continue;
      const int room = kNameCapacity - card.parts_length - 1;
      const int take = length < room ? length : room;
      if (card.parts_length > 0) card.parts[card.parts_length++] = ' ';
      memcpy(card.parts + card.parts_length, part, static_cast<size_t>(take));
      card.parts_length += take;
    }
  } else if (kind == kUidLine) {
    card.uid_length = UnescapeValue(line, card.uid, kIncomingUidCapacity);
    card.uid_cut = line.value_length > kIncomingUidCapacity;
  } else if (kind == kBirthdayLine) {
    TakeDate(card, line, DateKind::kBirthday, notes);
  } else if (kind >= kAnniversaryLine && kind <= kEvolutionAnniversaryLine) {
    TakeDate(card, line, DateKind::kAnniversary, notes);
  } else if (kind == kLabelledDateLine) {
    TakeDate(card, line, DateKind::kLabelled, notes);
  } else if (kind == kLabelLine) {
    TakeLabel(card, line, notes);
  }
}

// The word a note of the date ends with, in UTF-8: its label, or the kind's word in the user's
// language.
int DateWord(const Card& card, const CardDate& date, char* out, int capacity) {
  if (date.kind == DateKind::kLabelled) {
    for (int i = 0; i < card.label_count; ++i) {
      const CardLabel& label = card.labels[i];
      if (label.group_length != date.group_length ||
          memcmp(label.group, date.group, static_cast<size_t>(label.group_length)) != 0) {
        continue;
      }
      // Apple's own word for an anniversary is the kind's, in the user's language.
      if (!IsName(label.text, label.length, "Anniversary")) {
        const int take = label.length < capacity ? label.length : capacity;
        memcpy(out, label.text, static_cast<size_t>(take));
        return take;
      }
    }
  }
  const char* word =
      date.kind == DateKind::kBirthday ? Translate("birthday") : Translate("anniversary");
  const char* charset = LocaleCharset();
  int written = 0;
  if (!ToUtf8(charset, static_cast<int>(strlen(charset)), word, static_cast<int>(strlen(word)), out,
              capacity, &written)) {
    written = 0;
  }
  return written;
}

void EndCard(const Card& card, IncomingNotes& notes) {
  if (card.date_count == 0) {
    if (!card.bad_date) ++notes.skipped[kSkipContactNoDate];
    return;
  }
  if (card.bad_name) return;
  const bool named = card.name_length > 0;
  const char* name = named ? card.name : card.parts;
  const int name_length = named ? card.name_length : card.parts_length;
  if (name_length == 0) {
    ++notes.skipped[kSkipContactNoName];
    return;
  }
  char converted[kCp932TextEnough];
  SlotTextResult text;
  const int converted_length = Cp932TextFromUtf8(name, name_length, converted, &text);
  if (text.fault != IncomingFault::kNone) {
    AddIncomingProblem(notes, text.fault, card.line);
    return;
  }
  NoteTextNotices(notes, card.line, text);
  // One date alone, a birthday, is the name; else each note says which date it is.
  const bool words = card.date_count > 1 || card.dates[0].kind != DateKind::kBirthday;
  for (int i = 0; i < card.date_count; ++i) {
    const CardDate& date = card.dates[i];
    EntrySlot slot{};
    slot.category = notes.default_category != 0 ? notes.default_category : SlotCategory{1};
    SetSlotYear(slot, static_cast<int16_t>(date.date.has_year ? date.date.year : 0));
    char suffix[kCp932TextEnough];
    int suffix_length = 0;
    if (words) {
      char word[kLabelCapacity + 3] = " (";
      const int word_length = DateWord(card, date, word + 2, kLabelCapacity);
      word[2 + word_length] = ')';
      SlotTextResult word_text;
      suffix_length = Cp932TextFromUtf8(word, word_length + 3, suffix, &word_text);
      if (word_text.fault != IncomingFault::kNone) suffix_length = 0;
      suffix_length = Cp932CutLength(suffix, suffix_length, SlotTextBytes / 2);
    }
    // The name is cut first, so that the word stays.
    const int room = SlotTextBytes - suffix_length;
    const int kept = Cp932CutLength(converted, converted_length, room);
    memcpy(slot.text, converted, static_cast<size_t>(kept));
    memcpy(slot.text + kept, suffix, static_cast<size_t>(suffix_length));
    slot.text_length = static_cast<uint8_t>(kept + suffix_length);
    const bool cut = text.cut || kept < converted_length;
    if (!AddIncomingNote(notes, date.line, BookDayIndex(date.date.month, date.date.day), slot, cut,
                         {card.uid, card.uid_length, card.uid_cut})) {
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
    // What the import does not read is passed over, as vCard asks of a reader, even a line it
    // cannot make out.
    if (line.no_colon) continue;
    const bool card_name = IsName(line.value, line.value_length, "VCARD");
    const int kind = LineKindOf(line, kVcardLineKinds);
    if (kind == kBeginLine) {
      if (in_card) {
        ++depth;
      } else if (card_name) {
        in_card = true;
        depth = 0;
        // Speed: the members before the texts and lists cleared, not their 3.7 KB.
        memset(&card, 0, offsetof(Card, name));
        card.line = line.line;
      } else {
        AddIncomingProblem(notes, IncomingFault::kUnmatchedEnd, line.line);
      }
      continue;
    }
    if (kind == kEndLine) {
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
    if (in_card && depth == 0) TakeProperty(card, line, kind, notes);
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

ReadEnd ReadVcardInput(const ImportInput& input, IncomingNotes& notes, ImportReport&) {
  ReadVcardText(input.text, input.length, notes);
  return {true, CharsetProblem::kNone, nullptr};
}

}  // namespace

const ImportFormat kVcardImport = {"vCard", LooksLikeVcard, ReadVcardInput};
