// The import's merge: only what the book lacks is added, two books that share notes merge into one
// without doubles, and a merge that would overfill a day is refused whole.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "import_fixture.h"

namespace kalvet_test {
namespace {

TEST_F(Import, MergeAddsOnlyWhatTheBookLacks) {
  MakeBook({"A19680501:誕生日", "B20240501:会議", "C20200501:twice", "C20200501:twice",
            "A20000229:" + std::string(59, 'a') + "文字"});
  auto merged = [&](const std::string& csv, const std::string& counts) {
    const RunResult result = CompanionTest::Import(csv, {"--merge"});
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "kalvet-import: notes added: " + counts + "\n");
  };
  // The book's own export, and a file with some of its notes and some new ones: a note is the
  // same when its day, category, year and text are; the letter's case and the number do not
  // matter, and a note the book holds twice stands for two notes of the file.
  const std::string own = Exported();
  const std::string book = Book();
  merged(own, "0; already in the book: 5");
  EXPECT_EQ(Book(), book);
  const std::string csv = kHeader +
                          "5,1,a,9,1968,誕生日\r\n"
                          "5,1,A,,1969,誕生日\r\n"
                          "5,1,B,,1968,誕生日\r\n"
                          "5,1,C,,2020,twice\r\n5,1,C,,2020,twice\r\n5,1,C,,2020,twice\r\n"
                          "5,2,A,,1968,誕生日\r\n";
  merged(csv, "4; already in the book: 3");
  const std::string after = Book();
  merged(csv, "0; already in the book: 7");
  EXPECT_EQ(Book(), after);
  EXPECT_EQ(Exported({}),
            "02-29 A  1 2000 " + std::string(59, 'a') +
                "\n"
                "05-01 A  1 1968 誕生日\n05-01 A  2 1969 誕生日\n"
                "05-01 B  3 2024 会議\n05-01 B  4 1968 誕生日\n"
                "05-01 C  5 2020 twice\n05-01 C  6 2020 twice\n05-01 C  7 2020 twice\n"
                "05-02 A  1 1968 誕生日\n");
}

TEST_F(Import, MergesTwoBooksThatShareNotes) {
  MakeBook({"A19680501:誕生日", "B20240501:会議", "A20000101:only here"});
  TempDir other;
  for (const char* add :
       {"NEW", "A19680501:誕生日", "C20200501:植木", "B20240501:会議", "a19990703:only there"}) {
    ASSERT_EQ(RunChecked(other.path(), {add}).status, 0) << add;
  }
  RunOptions options;
  options.program = KALVET_EXPORT_BINARY;
  options.args = {"--format=csv"};
  options.dir = other.path();
  options.terminal = false;
  const std::string theirs = RunChecked(options).out;
  const RunResult result = CompanionTest::Import(theirs, {"--merge"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "kalvet-import: notes added: 2; already in the book: 2\n");
  EXPECT_EQ(Exported({}),
            "01-01 A  1 2000 only here\n05-01 A  1 1968 誕生日\n05-01 B  2 2024 会議\n"
            "05-01 C  3 2020 植木\n07-03 A  1 1999 only there\n");
}

TEST_F(Import, MergeIntoAFullDayIsRefusedWhole) {
  std::vector<std::string> adds;
  for (int i = 0; i < 20; ++i) adds.push_back("A20000501:n" + std::to_string(i));
  MakeBook(adds);
  const std::string book = Book();
  // What the day holds already needs no room.
  RunResult result =
      CompanionTest::Import(kHeader + "5,1,A,,2000,n3\r\n1,1,A,,2000,elsewhere\r\n", {"--merge"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "kalvet-import: notes added: 1; already in the book: 1\n");
  const std::string with_new_year = Book();
  result = CompanionTest::Import(kHeader + "1,2,A,,2000,x\r\n5,1,A,,2000,n20\r\n", {"--merge"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "kalvet-import: standard input:3: 05-01 would hold more than 20 notes\n"
            "kalvet-import: nothing was imported; the book is unchanged\n");
  EXPECT_EQ(Book(), with_new_year);
  EXPECT_NE(Book(), book);
}

}  // namespace
}  // namespace kalvet_test
