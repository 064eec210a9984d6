// Any bytes as the CSV text of an import. Input: one byte that chooses the size of the pieces in
// which the text arrives (1 to 16) and whether a byte order mark is skipped, then the text.
//
// Properties: the records and faults are the same whatever the pieces; every record stays in the
// reader's limits and begins on a line of the text, the lines of successive records rising; and
// a record written back as CSV, quoted where CsvNeedsQuotes says, reads as the same fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "companion/base/csv.h"
#include "fuzz_support.h"

namespace {

using kalvet_fuzz::Require;

struct Record {
  bool faulty;
  int fault;
  int64_t line;
  std::vector<std::string> fields;
  bool operator==(const Record&) const = default;
};

CsvParser parser;

void Take(CsvEvent event, std::vector<Record>* records) {
  if (event == CsvEvent::kNone) return;
  Record record{
      event == CsvEvent::kFaultyRecord, static_cast<int>(parser.fault), parser.record_line, {}};
  if (!record.faulty) {
    Require(parser.field_count >= 1 && parser.field_count <= kCsvMaxFields,
            "a record has 1 to kCsvMaxFields fields");
    int total = 0;
    for (int i = 0; i < parser.field_count; ++i) {
      const CsvField field = CsvFieldOf(parser, i);
      Require(field.length >= 0, "a field has a length");
      total += field.length;
      record.fields.emplace_back(field.bytes, static_cast<size_t>(field.length));
    }
    Require(total <= kCsvRecordCapacity, "a record's fields fit its capacity");
  }
  records->push_back(record);
}

std::vector<Record> Read(const std::string& text, size_t piece, bool skip_bom) {
  std::vector<Record> records;
  StartCsv(parser, skip_bom);
  for (size_t start = 0; start < text.size(); start += piece) {
    const size_t length = text.size() - start < piece ? text.size() - start : piece;
    for (size_t offset = 0; offset < length;) {
      int used = 0;
      const CsvEvent event =
          ReadCsv(parser, text.data() + start + offset, static_cast<int>(length - offset), &used);
      Require(used > 0 || event != CsvEvent::kNone, "every call uses a byte or ends a record");
      offset += static_cast<size_t>(used);
      Take(event, &records);
    }
  }
  Take(EndCsv(parser), &records);
  Require(EndCsv(parser) == CsvEvent::kNone, "the end gives its last record once");
  return records;
}

std::string Written(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    const std::string& field = fields[i];
    // An empty field unquoted would make a lone one an empty line, which holds no record.
    if (CsvNeedsQuotes(field.data(), static_cast<int>(field.size())) || field.empty()) {
      line += '"';
      for (char c : field) line += c == '"' ? std::string("\"\"") : std::string(1, c);
      line += '"';
    } else {
      line += field;
    }
  }
  return line + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = (data[0] & 0x0F) + 1u;
  const bool skip_bom = (data[0] & 0x10) != 0;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  const std::vector<Record> whole = Read(text, text.size() + 1, skip_bom);
  Require(Read(text, piece, skip_bom) == whole, "the pieces change no record");
  int64_t last_line = 0;
  for (const Record& record : whole) {
    Require(record.line > last_line, "records begin on rising lines");
    last_line = record.line;
  }
  for (const Record& record : whole) {
    if (record.faulty) continue;
    const std::string line = Written(record.fields);
    if (line.size() > kCsvRecordCapacity) continue;
    const std::vector<Record> again = Read(line, piece, false);
    Require(again.size() == 1 && !again[0].faulty && again[0].fields == record.fields,
            "a record written back reads as the same fields");
  }
  return 0;
}
