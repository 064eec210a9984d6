// CSV as RFC 4180 has it: records of comma-separated fields, a field in double quotes when it
// holds a comma, a quote (doubled) or a line break. The reader takes the text as it arrives, in
// pieces of any size, and accepts LF, a lone CR and CR CR LF as well as CRLF at the end of a
// record.
#pragma once

#include <cstdint>

// True when a field with these bytes must stand in quotes. For a CP932 text the bytes are
// enough: a trail byte is never a quote or a comma.
bool CsvNeedsQuotes(const char* bytes, int length);

// The reader's limits: the bytes of one record's fields, and the fields of one record.
constexpr int kCsvRecordCapacity = 4096;
constexpr int kCsvMaxFields = 32;

enum class CsvFault {
  kNone,
  kQuoteInField,    // a quote inside a field that does not start with one
  kTextAfterQuote,  // bytes between a field's closing quote and the comma or line end
  kUnclosedQuote,   // the input ends inside a quoted field
  kTooLong,         // more than kCsvRecordCapacity bytes
  kTooManyFields,   // more than kCsvMaxFields fields
};

enum class CsvState {
  kFieldStart,
  kUnquoted,
  kQuoted,
  kQuoteInQuoted,
  kCarriageReturn,       // a CR outside quotes: a line end, with the LF that may follow
  kCarriageReturnTwice,  // CR CR, which an LF after makes one line end
  kSkipLine
};

struct CsvParser {
  CsvState state;
  // The record being read: its fields' bytes, unquoted, one after the other.
  char bytes[kCsvRecordCapacity];
  int length;
  int field_start[kCsvMaxFields];
  int field_end[kCsvMaxFields];
  int field_count;
  CsvFault fault;
  bool content;         // the record has a byte besides its line end
  bool handed_out;      // the record was returned; the next call begins another
  int64_t line;         // the line being read, from 1
  int64_t record_line;  // the line on which the record being read began
  int bom_matched;      // bytes of a UTF-8 byte order mark skipped at the start; -1: none to skip
};

// Begins a text. With skip_utf8_bom, a UTF-8 byte order mark at its start (as spreadsheets
// write) is not part of the first field.
void StartCsv(CsvParser& parser, bool skip_utf8_bom);

enum class CsvEvent {
  kNone,          // every byte given is used, and no record is complete
  kRecord,        // a record is complete: its fields are in the parser until the next call
  kFaultyRecord,  // a record ended that breaks the rules: parser.fault says how
};

// Reads bytes until a record is complete; *used tells how many were used, so that the caller goes
// on after them. Empty lines hold no record. After a fault the rest of the line is skipped.
CsvEvent ReadCsv(CsvParser& parser, const char* bytes, int length, int* used);
// At the end of the text: the last record, when no line end followed it.
CsvEvent EndCsv(CsvParser& parser);

struct CsvField {
  const char* bytes;
  int length;
};
CsvField CsvFieldOf(const CsvParser& parser, int index);
