// kalvet-export --format=ics through the real executable, run after run: each run's stamp on
// every event, and a full day of notes alike told apart.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "companion_support.h"

namespace kalvet_test {
namespace {

class ExportIcs : public CompanionTest {
 protected:
  // The export of the book as last changed at seconds since 1970.
  std::string ExportedAt(time_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    EXPECT_EQ(utimensat(AT_FDCWD, dir_.File("KALVET.DAT").c_str(), times, 0), 0);
    const RunResult result = Export({"--format=ics"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    return result.out;
  }
};

// The values of every line that begins with name.
std::vector<std::string> Values(const std::string& ics, const std::string& name) {
  std::vector<std::string> values;
  for (size_t at = ics.find("\r\n" + name); at != std::string::npos;
       at = ics.find("\r\n" + name, at + 2)) {
    const size_t start = at + 2 + name.size();
    values.push_back(ics.substr(start, ics.find("\r\n", start) - start));
  }
  return values;
}

TEST_F(ExportIcs, EveryRunStampsItsEventsAndTellsAFullDaysAlikeNotesApart) {
  // May 1 full: four notes, each several times over, among them two that differ in the year only.
  const std::vector<std::string> notes = {"\x89\xef\x8b\x63", "tea", "\x87\x90 x", "tea"};
  const int years[] = {1968, 1968, 2001, 1969};
  const int kinds[20] = {0, 1, 0, 0, 2, 1, 3, 0, 1, 2, 3, 3, 0, 1, 0, 2, 1, 0, 3, 0};
  std::vector<std::string> slots;
  for (const int kind : kinds) slots.push_back(Slot(1, years[kind], notes[kind]));
  SetBook(FileWithDay(121, RecordOf(slots)));

  const std::string first = ExportedAt(1700000000);
  const std::string second = ExportedAt(1767225600);
  const std::vector<std::string> first_stamps = Values(first, "DTSTAMP:");
  const std::vector<std::string> second_stamps = Values(second, "DTSTAMP:");
  EXPECT_EQ(first_stamps, std::vector<std::string>(20, "20231114T221320Z"));
  EXPECT_EQ(second_stamps, std::vector<std::string>(20, "20260101T000000Z"));
  // Nothing else differs from run to run.
  std::string restamped = first;
  for (size_t at = 0; (at = restamped.find("DTSTAMP:20231114T221320Z", at)) != std::string::npos;) {
    restamped.replace(at + 8, 16, "20260101T000000Z");
  }
  EXPECT_EQ(restamped, second);

  // kalvet-MMDD-HASH-N: the same hash for the same note, N counting it through the day.
  const std::vector<std::string> uids = Values(first, "UID:");
  ASSERT_EQ(uids.size(), 20u);
  int seen[4] = {};
  std::string hash_of[4];
  for (int s = 0; s < 20; ++s) {
    const std::string& uid = uids[static_cast<size_t>(s)];
    ASSERT_EQ(uid.substr(0, 12), "kalvet-0501-") << uid;
    const std::string hash = uid.substr(12, 16);
    if (hash_of[kinds[s]].empty()) hash_of[kinds[s]] = hash;
    EXPECT_EQ(hash, hash_of[kinds[s]]) << s;
    EXPECT_EQ(uid[28], '-') << uid;
    EXPECT_EQ(uid.substr(29), std::to_string(++seen[kinds[s]])) << s;
  }
  for (int a = 0; a < 4; ++a) {
    for (int b = 0; b < a; ++b) EXPECT_NE(hash_of[a], hash_of[b]);
  }
  // ≒ of NEC's row 13 comes back from UTF-8 as ≒ of row 2: its bytes go with it.
  EXPECT_EQ(Values(first, "X-KALVET-BYTES:"), std::vector<std::string>(3, "87902078"));
}

}  // namespace
}  // namespace kalvet_test
