/*
 * Feeds short texts to the streaming CSV reader and compares what it reports with the records
 * expected. Records drives one parser from StartCsv through repeated ReadCsv calls to EndCsv and
 * writes each record or fault as a string, so one list shows their contents, order and line
 * numbers. Check repeats this for several sizes of piece, and the reader's tests are cases handed
 * to it. CsvNeedsQuotes is tested apart, without a parser.
 */
#include "companion/base/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The expected records are built with this too, so the tests don't depend on the numbers behind
// the enumerators.
std::string Fault(CsvFault fault) {
  std::string shown = "!";
  shown += std::to_string(static_cast<int>(fault));
  return shown;
}

// What the reader made of a text: each record as "line:field|field|...", or "line:!fault".
std::vector<std::string> Records(const std::string& text, size_t piece, bool skip_bom = false) {
  // Shared by all calls, so StartCsv must clear whatever the last text left, even one that ended
  // in a fault or an open quote.
  static CsvParser parser;
  StartCsv(parser, skip_bom);
  std::vector<std::string> records;
  // Copies the record out of the parser's state, so it has to run before the next call to the
  // reader.
  auto take = [&](CsvEvent event) {
    if (event == CsvEvent::kNone) return;
    std::string record = std::to_string(parser.record_line);
    record += ':';
    if (event == CsvEvent::kFaultyRecord) {
      record += Fault(parser.fault);
    } else {
      for (int i = 0; i < parser.field_count; ++i) {
        const CsvField field = CsvFieldOf(parser, i);
        // One empty field gives "1:" and two give "1:|", which keeps them apart.
        if (i > 0) record += '|';
        record.append(field.bytes, static_cast<size_t>(field.length));
      }
    }
    records.push_back(record);
  };
  for (size_t start = 0; start < text.size(); start += piece) {
    // This copy dies with its turn of the loop, so a record spread over pieces can't rest on
    // pointers into earlier ones.
    const std::string chunk = text.substr(start, piece);
    // A call may stop at an event with bytes of the piece still unread; used says where the next
    // one starts.
    for (int offset = 0; offset < static_cast<int>(chunk.size());) {
      int used = 0;
      take(ReadCsv(parser, chunk.data() + offset, static_cast<int>(chunk.size()) - offset, &used));
      offset += used;
    }
  }
  // Reports a last record that has no line end, or a quote still open; for an empty text it must
  // give kNone.
  take(EndCsv(parser));
  return records;
}

struct Case {
  const char* name;
  std::string text;
  std::vector<std::string> records;
};

// Every case is read whole, one byte at a time and in pieces of 3 and 7 bytes: where the pieces
// end must never change a record.
void Check(const Case& c, bool skip_bom = false) {
  // The size plus one takes the text whole; pieces of one byte part every CR LF, doubled quote and
  // byte order mark.
  for (size_t piece : {c.text.size() + 1, size_t{1}, size_t{3}, size_t{7}}) {
    EXPECT_EQ(Records(c.text, piece, skip_bom), c.records) << c.name << ", pieces of " << piece;
  }
}

TEST(CsvReader, RecordsFieldsAndLineEnds) {
  const Case cases[] = {
      {"CRLF", "a,b,c\r\n1,2,3\r\n", {"1:a|b|c", "2:1|2|3"}},
      {"LF", "a,b\n1,2\n", {"1:a|b", "2:1|2"}},
      {"no end", "a,b\n1,2", {"1:a|b", "2:1|2"}},
      {"CR at the very end", "a\r", {"1:a"}},
      {"empty fields", ",,\n,\r\n", {"1:||", "2:|"}},
      {"quoted", "\"a,b\",\"say \"\"hi\"\"\",\"\"\r\n", {"1:a,b|say \"hi\"|"}},
      {"one empty quoted field", "\"\"\r\nx\r\n", {"1:", "2:x"}},
      {"line break in quotes", "\"two\r\nlines\",x\r\nnext\r\n", {"1:two\r\nlines|x", "3:next"}},
      {"empty lines", "\n\r\na\n\n\r\nb\n\n", {"3:a", "6:b"}},
      // CR LF, LF, a lone CR and CR CR LF are each one line end.
      {"a lone CR", "a\rb,c\rok", {"1:a", "2:b|c", "3:ok"}},
      {"CR CR LF", "a\r\r\nb\r\r\n", {"1:a", "2:b"}},
      {"CR CR", "a\r\rb\r", {"1:a", "3:b"}},
      {"every line end", "a\r\nb\nc\rd\r\r\ne", {"1:a", "2:b", "3:c", "4:d", "5:e"}},
      {"a quoted CR stays", "\"a\rb\"\rc\n", {"1:a\rb", "2:c"}},
      {"spaces are a field", " \n", {"1: "}},
      {"bytes above 7Fh", "\x95\xb6,\x83\x5c\n", {"1:\x95\xb6|\x83\x5c"}},
      {"nothing", "", {}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(CsvReader, FaultsEndTheirLineAndTheNextIsRead) {
  const std::string long_field(kCsvRecordCapacity + 1, 'x');
  const std::string many_fields(kCsvMaxFields, ',');  // one field more than the reader keeps
  const Case cases[] = {
      {"quote in a field", "a\"b,c\nok\n", {"1:" + Fault(CsvFault::kQuoteInField), "2:ok"}},
      {"after the closing quote",
       "\"a\"b,c\nok\n",
       {"1:" + Fault(CsvFault::kTextAfterQuote), "2:ok"}},
      {"unclosed quote", "ok\n\"abc\ndef", {"1:ok", "2:" + Fault(CsvFault::kUnclosedQuote)}},
      {"too long",
       "a\n" + long_field + "\nok\n",
       {"1:a", "2:" + Fault(CsvFault::kTooLong), "3:ok"}},
      {"too long, quoted over lines",
       "\"" + long_field + "\n\",x\nok\n",
       {"1:" + Fault(CsvFault::kTooLong), "3:ok"}},
      {"too many fields", many_fields + "\nok\n", {"1:" + Fault(CsvFault::kTooManyFields), "2:ok"}},
      {"fault on the last line", "ok\na\"", {"1:ok", "2:" + Fault(CsvFault::kQuoteInField)}},
  };
  for (const Case& c : cases) Check(c);
  // The largest record that fits.
  const std::string fits(kCsvRecordCapacity, 'y');
  Check({"exactly full", fits + "\n", {"1:" + fits}});
  // One comma fewer than kCsvMaxFields separates exactly kCsvMaxFields empty fields.
  Check({"as many fields as kept",
         std::string(kCsvMaxFields - 1, ',') + "\n",
         {"1:" + std::string(kCsvMaxFields - 1, '|')}});
}

// Bytes that only begin like a mark must come back as text, even when they arrive in separate
// pieces or the input ends after two.
TEST(CsvReader, ByteOrderMark) {
  Check({"skipped", "\xEF\xBB\xBFmonth,day\n", {"1:month|day"}}, true);
  Check({"kept when not asked", "\xEF\xBB\xBFm\n", {"1:\xEF\xBB\xBFm"}}, false);
  Check({"only at the start", "a\n\xEF\xBB\xBF\n", {"1:a", "2:\xEF\xBB\xBF"}}, true);
  Check({"a mark's first bytes are text", "\xEF\xBBx\n", {"1:\xEF\xBBx"}}, true);
  Check({"cut short by the end", "\xEF\xBB", {"1:\xEF\xBB"}}, true);
  Check({"a mark alone", "\xEF\xBB\xBF", {}}, true);
}

TEST(CsvNeedsQuotes, CommasQuotesAndLineBreaks) {
  const struct {
    std::string field;
    bool quoted;
  } cases[] = {
      {"", false},
      {"plain text", false},
      {"a,b", true},
      {"say \"hi\"", true},
      {"line\nbreak", true},
      {"cr\r", true},
      {"long text without any of them at all", false},
      {"long text that ends in a comma,", true},
      // CP932: a trail byte of 5Ch or 7Ch is no comma or quote.
      {"\x83\x5c\x95\x5c\x83\x7c", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CsvNeedsQuotes(c.field.data(), static_cast<int>(c.field.size())), c.quoted)
        << c.field;
  }
}

}  // namespace
