/*
 * Checks the iCalendar helpers: folding of lines, the first year of a yearly event, note
 * identifiers with their hash, and UTC times. Fixed examples pin the edges, and broader runs
 * compare the results with a simpler reference: a line unfolded again, FNV-1a one byte at a time,
 * or the system's own calendar. Fold, Lines and IsUtf8 serve ExpectFoldedWell, which states what
 * holds for any folded line. One test also compares the summary inside a written event with
 * FoldContentLine.
 */
#include "companion/base/ics.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "companion/writers/ics_event.h"
#include "support/system_time.h"

namespace {

// The buffer has just FoldedCapacity bytes, 5 for an empty line, so every fold also tests that
// bound.
std::string Fold(const std::string& line) {
  std::vector<char> out(static_cast<size_t>(FoldedCapacity(static_cast<int>(line.size()))));
  const int length = FoldContentLine(line.data(), static_cast<int>(line.size()), out.data());
  EXPECT_LE(length, static_cast<int>(out.size()));
  return std::string(out.data(), static_cast<size_t>(length));
}

// The lines of a folded content line, without their CRLF.
std::vector<std::string> Lines(const std::string& folded) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = folded.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(folded.substr(start, end - start));
  }
  // The start moves past each CRLF, so it reaches the size only when the text ends in one: "ab
  // CRLF cd" would leave it at 4 of 6.
  EXPECT_EQ(start, folded.size()) << "the last line has no CRLF";
  return lines;
}

// Looks only at lead bytes and the continuation bytes each one calls for, which is what a cut
// through a character upsets.
bool IsUtf8(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    // The 0 is for a continuation byte (80h to BFh) where a character should begin, as at the
    // start of a line cut too late.
    const size_t length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    // Comes before the loop below so that a character cut short is never read past the end.
    if (length == 0 || i + length > bytes.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// What a folded line must be: lines of at most 75 octets, each continued one beginning with a
// space, each whole UTF-8 and ending in no half of an escape; unfolded, the line given.
void ExpectFoldedWell(const std::string& line) {
  const std::vector<std::string> lines = Lines(Fold(line));
  std::string unfolded;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& physical = lines[i];
    EXPECT_LE(physical.size(), 75u) << line;
    std::string content = physical;
    if (i > 0) {
      // Must stop the function here: substr(1) throws on an empty string.
      ASSERT_FALSE(physical.empty());
      EXPECT_EQ(physical[0], ' ') << line;
      // Takes off one space only, so a space of the text itself that follows the break is kept.
      content = physical.substr(1);
      EXPECT_FALSE(content.empty()) << "an empty continuation of " << line;
    }
    EXPECT_TRUE(IsUtf8(content)) << "line " << i << " of " << line;
    // Counts the backslashes that end the text so far, across earlier lines too, since a run may
    // begin before this line. Escaped backslashes pair off, so an odd count means that the last
    // one begins an escape.
    size_t backslashes = 0;
    while (backslashes < unfolded.size() + content.size() &&
           (unfolded + content)[unfolded.size() + content.size() - 1 - backslashes] == '\\') {
      ++backslashes;
    }
    // The last line has no break after it, so there is nothing to split.
    if (i + 1 < lines.size()) {
      EXPECT_EQ(backslashes % 2, 0u) << "an escape split in " << line;
    }
    unfolded += content;
  }
  // Also shows that no byte was lost, doubled or moved by the breaks.
  EXPECT_EQ(unfolded, line);
}

TEST(FoldContentLine, LinesOf75Octets) {
  const std::string kanji = "\xE6\xBC\xA2";  // 漢, three octets
  EXPECT_EQ(Fold(""), "\r\n");
  EXPECT_EQ(Fold(std::string(75, 'a')), std::string(75, 'a') + "\r\n");
  EXPECT_EQ(Fold(std::string(76, 'a')), std::string(75, 'a') + "\r\n a\r\n");
  // The first line holds 75 letters, a continued one 74 after its space, and the last letter is
  // left for a third.
  EXPECT_EQ(Fold(std::string(75 + 74 + 1, 'a')),
            std::string(75, 'a') + "\r\n " + std::string(74, 'a') + "\r\n a\r\n");
  // 8 + 3 x 22 = 74 octets, then a character that would reach 77: it moves down whole.
  std::string summary = "SUMMARY:";
  for (int i = 0; i < 23; ++i) summary += kanji;
  std::string first = "SUMMARY:";
  for (int i = 0; i < 22; ++i) first += kanji;
  EXPECT_EQ(Fold(summary), first + "\r\n " + kanji + "\r\n");
  // An escape at the cut moves down whole, its backslash with it.
  EXPECT_EQ(Fold(std::string(74, 'a') + "\\,b"), std::string(74, 'a') + "\r\n \\,b\r\n");
  // Here 73 letters and two backslashes fill the 75 octets. The run before the cut is even, a
  // finished escape, so it stays on the first line.
  EXPECT_EQ(Fold(std::string(73, 'a') + "\\\\b"), std::string(73, 'a') + "\\\\\r\n b\r\n");
}

TEST(FoldContentLine, NeverSplitsACharacterOrAnEscape) {
  // Characters of one to four octets and escapes of two, so that breaks fall at every offset
  // within them; neighbouring escaped backslashes make longer runs.
  const std::vector<std::string> pieces = {
      "a",   " ",        "\\,",          "\\;",          "\\\\",
      "\\n", "\xC3\xA9", "\xE3\x81\x82", "\xEF\xBF\xBD", "\xF0\x9F\x98\x80",
  };
  // A fixed seed gives the same lines in every run, so a failure can be repeated.
  std::mt19937 random(5545);
  for (int round = 0; round < 2000; ++round) {
    std::string line = "SUMMARY:";
    const int count = static_cast<int>(random() % 120);
    for (int i = 0; i < count; ++i) line += pieces[random() % pieces.size()];
    ExpectFoldedWell(line);
  }
}

TEST(FirstEventYear, TheNotesYearWhereItMakesADate) {
  // Years below 1 start at 1, and those beyond 9999 at 9999. For February 29, 1897 goes on past
  // 1900, which is no leap year, to 1904; 9997 finds none up to 9999 and falls back to 9996.
  // December 31 of 9999 becomes 9998.
  const struct {
    int year, month, day, first;
  } cases[] = {
      {1968, 5, 1, 1968},    {2024, 12, 31, 2024}, {1, 1, 1, 1},         {0, 5, 1, 1},
      {-5, 5, 1, 1},         {-999, 2, 28, 1},     {9999, 12, 31, 9998}, {12345, 5, 1, 9999},
      {32767, 12, 31, 9998}, {9999, 12, 30, 9999}, {2000, 2, 29, 2000},  {1969, 2, 29, 1972},
      {1900, 2, 29, 1904},   {1897, 2, 29, 1904},  {0, 2, 29, 4},        {-7, 2, 29, 4},
      {9996, 2, 29, 9996},   {9997, 2, 29, 9996},  {1969, 2, 28, 1969},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FirstEventYear(c.year, c.month, c.day), c.first)
        << c.year << "-" << c.month << "-" << c.day;
  }
}

TEST(NoteUid, StaysWithTheNoteAndTellsNotesApart) {
  EntrySlot slot{};
  slot.category = 1;
  SetSlotYear(slot, 1968);
  slot.text_length = 3;
  memcpy(slot.text, "abc", 3);
  auto uid = [](int month, int day, const EntrySlot& s, int occurrence) {
    char out[40];
    // NoteUid fills the buffer while the arguments are evaluated, before the string copies it; it
    // writes no terminator, so its result is the length to copy.
    return std::string(out, static_cast<size_t>(NoteUid(month, day, NoteHash(s), occurrence, out)));
  };
  const std::string first = uid(5, 1, slot, 1);
  EXPECT_EQ(first.substr(0, 12), "kalvet-0501-");
  // The prefix with the day, 16 digits of hash, then a dash and one digit: 30 bytes.
  EXPECT_EQ(first.size(), 12u + 16 + 2);
  EXPECT_EQ(first.substr(first.size() - 2), "-1");
  // A two-digit occurrence makes the name one byte longer, with its digits starting where the
  // single one stood.
  EXPECT_EQ(uid(5, 1, slot, 20).substr(first.size() - 1), "20");
  // Bytes that are not part of the note change nothing.
  EntrySlot stale = slot;
  // The text length is still 3, so these bytes lie beyond the text and must stay out of the hash.
  memcpy(stale.text + 3, "zzz", 3);
  EXPECT_EQ(uid(5, 1, stale, 1), first);
  // Each part of the note does.
  std::vector<std::string> uids = {first, uid(12, 31, slot, 1), uid(5, 1, slot, 2)};
  EntrySlot other = slot;
  other.category = 2;
  uids.push_back(uid(5, 1, other, 1));
  other = slot;
  SetSlotYear(other, 1969);
  uids.push_back(uid(5, 1, other, 1));
  other = slot;
  other.text[2] = 'd';
  uids.push_back(uid(5, 1, other, 1));
  other = slot;
  other.text_length = 2;
  uids.push_back(uid(5, 1, other, 1));
  // Compares every pair, not just each one with the first, so two different changes may not meet
  // in one name either.
  for (size_t i = 0; i < uids.size(); ++i) {
    for (size_t k = i + 1; k < uids.size(); ++k) EXPECT_NE(uids[i], uids[k]) << i << " " << k;
  }
}

TEST(NoteUid, TheHashIsFnv1aOfTheNoteInLowercaseHex) {
  // FNV-1a (64 bits) over the category, the two bytes of the year and the text, a byte at a
  // time, for every length of text, and digits of every value.
  EntrySlot slot{};
  slot.category = 3;
  SetSlotYear(slot, -2);
  // Many of these bytes are above 7Fh, where hashing them as signed chars would give another
  // result.
  for (int i = 0; i < SlotTextBytes; ++i) slot.text[i] = static_cast<char>(0x81 + 7 * i);
  // The lengths from none to a full slot reach every remainder that the steps of eight, four, two
  // and one byte have to finish.
  for (int length = 0; length <= SlotTextBytes; ++length) {
    slot.text_length = static_cast<uint8_t>(length);
    uint64_t hash = 14695981039346656037u;
    const auto add = [&hash](unsigned char b) { hash = (hash ^ b) * 1099511628211u; };
    add(slot.category);
    add(slot.year[0]);
    add(slot.year[1]);
    for (int i = 0; i < length; ++i) add(static_cast<unsigned char>(slot.text[i]));
    ASSERT_EQ(NoteHash(slot), hash) << length << " bytes";
  }
  for (const uint64_t hash :
       {uint64_t{0}, uint64_t{0x0123456789ABCDEFu}, uint64_t{0xFEDCBA9876543210u}, ~uint64_t{0},
        uint64_t{0xA0B1C2D3E4F5A6B7u}}) {
    char out[40];
    const std::string uid(out, static_cast<size_t>(NoteUid(1, 9, hash, 7, out)));
    std::string expected = "kalvet-0109-";
    // Takes four bits at a time from the top, so a hash of 0 must still show all 16 digits.
    for (int shift = 60; shift >= 0; shift -= 4)
      expected += "0123456789abcdef"[(hash >> shift) & 0xF];
    expected += "-7";
    EXPECT_EQ(uid, expected);
  }
}

TEST(Fnv1aHash, TheKnownValuesAtEveryLength) {
  // The record of a sync keeps these hashes of files: they must never change. The published
  // values, then every length a byte at a time, across the eight-byte steps.
  EXPECT_EQ(Fnv1aHash("", 0), 0xcbf29ce484222325u);
  EXPECT_EQ(Fnv1aHash("a", 1), 0xaf63dc4c8601ec8cu);
  EXPECT_EQ(Fnv1aHash("foobar", 6), 0x85944171f73967e8u);
  char bytes[40];
  for (int i = 0; i < 40; ++i) bytes[i] = static_cast<char>(0xF0 - 13 * i);
  uint64_t hash = 14695981039346656037u;
  for (int length = 0; length <= 40; ++length) {
    ASSERT_EQ(Fnv1aHash(bytes, length), hash) << length << " bytes";
    // Each turn compares first and then adds the next byte, so the hash always covers just the
    // length tested; the condition keeps the last turn inside the array.
    if (length < 40) hash = (hash ^ static_cast<unsigned char>(bytes[length])) * 1099511628211u;
  }
}

TEST(NoteEvent, TheSummaryIsFoldedAsAnyLineAroundItsLongestWholeLength) {
  // Letters, then commas that the summary escapes to two bytes: summaries of 68 to 128 octets,
  // across the 75 that a line holds whole.
  for (int letters = 0; letters <= SlotTextBytes; ++letters) {
    EntrySlot slot{};
    slot.category = 1;
    SetSlotYear(slot, 1968);
    slot.text_length = SlotTextBytes;
    std::string summary = "SUMMARY:";
    // With 53 letters the summary is 8 + 53 + 14 = 75 octets and stays whole. With 52 it has 76,
    // and the cut would part the last escape, so the first line ends at 74.
    for (int i = 0; i < SlotTextBytes; ++i) {
      slot.text[i] = i < letters ? 'a' : ',';
      summary += i < letters ? "a" : "\\,";
    }
    char out[kNoteEventCapacity];
    const std::string event(out,
                            static_cast<size_t>(WriteNoteEvent(slot, 0, 1, IcsStampOf(0), out)));
    const std::string folded = Fold(summary);
    // The line end in front ties the match to the start of a line, and the CATEGORIES line behind
    // it shows that nothing follows the summary.
    EXPECT_NE(event.find("\r\n" + folded + "CATEGORIES:A\r\n"), std::string::npos) << letters;
  }
}

TEST(UtcOf, AgreesWithTheSystem) {
  // Both sides of 1970 and of a day's end, the first and last second of February 29, 2000, the
  // last second of February 2100, which has no 29th, and the ends of the years 1 to 9999. For -1,
  // UtcOf must borrow a day to reach 23:59:59 on December 31, 1969.
  std::vector<int64_t> seconds = {0,           -1,           86399,       86400,
                                  951782400,   951868799,    1700000000,  4107542399,
                                  -2208988800, 253402300799, -62135596800};
  std::mt19937_64 random(1970);
  for (int i = 0; i < 5000; ++i) {
    // Shifts the draw to begin at the first second of year 1, so that times before 1970 are among
    // them.
    seconds.push_back(static_cast<int64_t>(random() % 253402300800u) - 62135596800);
  }
  for (const int64_t s : seconds) {
    kalvet_test::SystemUtc expected{};
    ASSERT_TRUE(kalvet_test::SystemUtcOf(s, &expected)) << s;
    const UtcTime got = UtcOf(s);
    EXPECT_EQ(got.year, expected.year) << s;
    EXPECT_EQ(got.month, expected.month) << s;
    EXPECT_EQ(got.day, expected.day) << s;
    EXPECT_EQ(got.hour * 3600 + got.minute * 60 + got.second,
              expected.hour * 3600 + expected.minute * 60 + expected.second)
        << s;
  }
}

}  // namespace
