#include "companion/base/csv.h"

#include <initializer_list>

#include "companion/base/word_scan.h"

namespace {

constexpr unsigned char kUtf8Bom[] = {0xEF, 0xBB, 0xBF};

void StartRecord(CsvParser& parser) {
  parser.state = CsvState::kFieldStart;
  parser.length = 0;
  parser.field_count = 0;
  parser.field_start[0] = 0;
  parser.fault = CsvFault::kNone;
  parser.content = false;
  parser.handed_out = false;
}

// The first fault of a record is the one reported.
void Fault(CsvParser& parser, CsvFault fault) {
  if (parser.fault == CsvFault::kNone) parser.fault = fault;
}

void Append(CsvParser& parser, char byte) {
  if (parser.fault != CsvFault::kNone) return;
  if (parser.length == kCsvRecordCapacity) {
    Fault(parser, CsvFault::kTooLong);
    return;
  }
  parser.bytes[parser.length++] = byte;
}

void EndField(CsvParser& parser) {
  if (parser.fault != CsvFault::kNone) return;
  if (parser.field_count == kCsvMaxFields) {
    Fault(parser, CsvFault::kTooManyFields);
    return;
  }
  parser.field_end[parser.field_count++] = parser.length;
  if (parser.field_count < kCsvMaxFields) parser.field_start[parser.field_count] = parser.length;
}

// The record that a line end (or the end of the text) completes; an empty line is none.
CsvEvent EndRecord(CsvParser& parser) {
  if (!parser.content) {
    StartRecord(parser);
    return CsvEvent::kNone;
  }
  if (parser.state != CsvState::kSkipLine) EndField(parser);
  parser.state = CsvState::kFieldStart;
  parser.handed_out = true;
  return parser.fault == CsvFault::kNone ? CsvEvent::kRecord : CsvEvent::kFaultyRecord;
}

// Gives up the rest of the line after a fault that leaves the fields unclear.
void SkipLine(CsvParser& parser, CsvFault fault) {
  Fault(parser, fault);
  parser.content = true;
  parser.state = CsvState::kSkipLine;
}

// A byte outside quotes, where a field may end.
void Unquoted(CsvParser& parser, char byte) {
  if (byte == ',') {
    EndField(parser);
    parser.state = CsvState::kFieldStart;
  } else if (byte == '\r') {
    parser.state = CsvState::kCarriageReturn;
  } else if (byte == '"') {
    SkipLine(parser, CsvFault::kQuoteInField);
  } else {
    Append(parser, byte);
    parser.state = CsvState::kUnquoted;
  }
}

CsvEvent Step(CsvParser& parser, char byte) {
  switch (parser.state) {
    case CsvState::kFieldStart:
      if (byte != '\r' && byte != '\n') parser.content = true;
      if (byte == '"') {
        parser.state = CsvState::kQuoted;
        return CsvEvent::kNone;
      }
      if (byte == '\n') return EndRecord(parser);
      Unquoted(parser, byte);
      return CsvEvent::kNone;
    case CsvState::kUnquoted:
      if (byte == '\n') return EndRecord(parser);
      Unquoted(parser, byte);
      return CsvEvent::kNone;
    case CsvState::kQuoted:
      if (byte == '"') {
        parser.state = CsvState::kQuoteInQuoted;
      } else {
        Append(parser, byte);
      }
      return CsvEvent::kNone;
    case CsvState::kQuoteInQuoted:
      if (byte == '"') {
        Append(parser, '"');
        parser.state = CsvState::kQuoted;
      } else if (byte == '\n') {
        return EndRecord(parser);
      } else if (byte == ',' || byte == '\r') {
        Unquoted(parser, byte);
      } else {
        SkipLine(parser, CsvFault::kTextAfterQuote);
      }
      return CsvEvent::kNone;
    case CsvState::kCarriageReturn:
      if (byte == '\r') {
        parser.state = CsvState::kCarriageReturnTwice;
        return CsvEvent::kNone;
      }
      return EndRecord(parser);  // the LF of CR LF (Feed ends the record at a lone CR)
    case CsvState::kCarriageReturnTwice:
      return EndRecord(parser);  // the LF of CR CR LF
    case CsvState::kSkipLine:
      if (byte == '\n') return EndRecord(parser);
      return CsvEvent::kNone;
  }
  return CsvEvent::kNone;
}

// Whether the byte ends the line that a CR (or CR CR) before it began to end: an LF, or a CR
// after a single one. Any other byte begins the next line.
bool GoesOnWithTheLineEnd(const CsvParser& parser, char byte) {
  return byte == '\n' || (byte == '\r' && parser.state == CsvState::kCarriageReturn);
}

// A CR, or CR CR, that no LF follows: the record ends there (the second CR an empty line).
CsvEvent EndAtCarriageReturn(CsvParser& parser) {
  const bool twice = parser.state == CsvState::kCarriageReturnTwice;
  ++parser.line;
  const CsvEvent event = EndRecord(parser);
  if (twice) ++parser.line;
  return event;
}

// Feeds one byte of the text, keeping the line count and the line where the record began.
CsvEvent Feed(CsvParser& parser, char byte) {
  if (!parser.content) parser.record_line = parser.line;
  const CsvEvent event = Step(parser, byte);
  if (byte == '\n') ++parser.line;
  return event;
}

// A byte order mark that turns out not to be one is text.
void GiveBackMark(CsvParser& parser) {
  const int matched = parser.bom_matched;
  parser.bom_matched = -1;
  for (int k = 0; k < matched; ++k) Feed(parser, static_cast<char>(kUtf8Bom[k]));
}

// The bytes that end a plain field: a comma, a quote and a line end.
struct PlainFieldEnds {
  bool ends[256];
};
constexpr PlainFieldEnds kPlainFieldEnds = [] {
  PlainFieldEnds table{};
  for (const char end : {'"', '\n', ',', '\r'}) table.ends[static_cast<unsigned char>(end)] = true;
  return table;
}();

// Speed: a whole line that the bytes given hold, with its fields plain (no quote within them,
// no carriage return but before the line feed) or quoted (no quote doubled), is taken as one
// record in one pass, with what the steps a byte would leave in the parser. Anything else (an
// empty line, a fault, a line that does not fit) goes back to the steps: false.
bool TakePlainLine(CsvParser& parser, const char* bytes, int i, int length, int* used) {
  const void* found = memchr(bytes + i, '\n', static_cast<size_t>(length - i));
  if (found == nullptr) return false;
  const int line_feed = static_cast<int>(static_cast<const char*>(found) - bytes);
  int end = line_feed;
  if (end > i && bytes[end - 1] == '\r') --end;
  if (end == i || line_feed - i > kCsvRecordCapacity) return false;
  char* to = parser.bytes;
  int written = 0;
  int fields = 0;
  int at = i;
  for (;;) {
    if (fields == kCsvMaxFields) return false;
    parser.field_start[fields] = written;
    if (at < end && bytes[at] == '"') {
      ++at;
      // Eight bytes at a time where no quote is among them; the copy stays within the record,
      // which is never longer than the line.
      for (; at + 8 <= end; at += 8, written += 8) {
        const uint64_t word = LoadWord(bytes + at);
        if (HasByte(word, '"')) break;
        memcpy(to + written, &word, sizeof word);
      }
      while (at < end && bytes[at] != '"') to[written++] = bytes[at++];
      // The closing quote, then the comma or the line's end.
      if (at == end) return false;
      ++at;
      if (at < end && bytes[at] != ',') return false;
    } else {
      // The line feed stops the loop as a comma does, so that it needs no test of the end.
      for (; !kPlainFieldEnds.ends[static_cast<unsigned char>(bytes[at])]; ++at) {
        to[written++] = bytes[at];
      }
      if (at < end && bytes[at] != ',') return false;  // a quote, or a carriage return within
    }
    parser.field_end[fields++] = written;
    if (at == end) break;
    ++at;  // the comma
  }
  parser.length = written;
  parser.field_count = fields;
  if (fields < kCsvMaxFields) parser.field_start[fields] = written;
  parser.content = true;
  parser.record_line = parser.line++;
  parser.state = CsvState::kFieldStart;
  parser.handed_out = true;
  *used = line_feed + 1;
  return true;
}

}  // namespace

bool CsvNeedsQuotes(const char* bytes, int length) {
  for (int i = 0; i < length; ++i) {
    if (bytes[i] == '"' || bytes[i] == ',' || bytes[i] == '\r' || bytes[i] == '\n') return true;
  }
  return false;
}

void StartCsv(CsvParser& parser, bool skip_utf8_bom) {
  parser.line = 1;
  parser.record_line = 1;
  parser.bom_matched = skip_utf8_bom ? 0 : -1;
  StartRecord(parser);
}

CsvEvent ReadCsv(CsvParser& parser, const char* bytes, int length, int* used) {
  if (parser.handed_out) StartRecord(parser);
  int i = 0;
  while (parser.bom_matched >= 0 && i < length) {
    if (static_cast<unsigned char>(bytes[i]) != kUtf8Bom[parser.bom_matched]) {
      GiveBackMark(parser);
      break;
    }
    ++i;
    if (++parser.bom_matched == 3) parser.bom_matched = -1;
  }
  if (parser.bom_matched < 0 && parser.state == CsvState::kFieldStart && !parser.content &&
      parser.length == 0 && i < length && TakePlainLine(parser, bytes, i, length, used)) {
    return CsvEvent::kRecord;
  }
  while (i < length) {
    if ((parser.state == CsvState::kCarriageReturn ||
         parser.state == CsvState::kCarriageReturnTwice) &&
        !GoesOnWithTheLineEnd(parser, bytes[i])) {
      // The byte is the next line's: the record is handed out before it is read.
      const CsvEvent event = EndAtCarriageReturn(parser);
      if (event != CsvEvent::kNone) {
        *used = i;
        return event;
      }
    }
    const CsvEvent event = Feed(parser, bytes[i++]);
    if (event != CsvEvent::kNone) {
      *used = i;
      return event;
    }
  }
  *used = i;
  return CsvEvent::kNone;
}

CsvEvent EndCsv(CsvParser& parser) {
  if (parser.handed_out) StartRecord(parser);
  if (parser.state == CsvState::kCarriageReturn || parser.state == CsvState::kCarriageReturnTwice) {
    return EndAtCarriageReturn(parser);
  }
  if (parser.bom_matched > 0) GiveBackMark(parser);
  parser.bom_matched = -1;
  if (parser.state == CsvState::kQuoted) {
    Fault(parser, CsvFault::kUnclosedQuote);
    parser.state = CsvState::kSkipLine;
  }
  return EndRecord(parser);
}

CsvField CsvFieldOf(const CsvParser& parser, int index) {
  if (index < 0 || index >= parser.field_count) return {"", 0};
  return {parser.bytes + parser.field_start[index],
          parser.field_end[index] - parser.field_start[index]};
}
