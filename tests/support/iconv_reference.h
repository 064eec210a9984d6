// The C library's iconv(3) as the reference that the built-in conversions must answer as: the
// same bytes, stopping the same way at the same place.
#pragma once

#include <errno.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <clocale>
#include <ostream>
#include <string>
#include <vector>

#include "platform/charset.h"
#include "platform/cp932.h"
#include "support/skip.h"

namespace kalvet_test {

struct Answer {
  ConvertStop stop;
  size_t read;
  std::string bytes;
  bool operator==(const Answer&) const = default;
};

inline std::string Hex(const std::string& bytes) {
  std::string hex;
  for (const unsigned char b : bytes) {
    constexpr char kDigits[] = "0123456789ABCDEF";
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
    hex += ' ';
  }
  return hex;
}

inline std::ostream& operator<<(std::ostream& out, const Answer& answer) {
  return out << "stop " << static_cast<int>(answer.stop) << ", read " << answer.read << ", bytes "
             << Hex(answer.bytes);
}

// The C.UTF-8 locale for the life of the value, whose transliterations iconv then takes (as
// tools/make-translit-table does); ok() is false where the system has none.
class CUtf8Locale {
 public:
  CUtf8Locale() : before_(std::setlocale(LC_ALL, nullptr)) {
    ok_ = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
  }
  ~CUtf8Locale() { std::setlocale(LC_ALL, before_.c_str()); }
  CUtf8Locale(const CUtf8Locale&) = delete;
  CUtf8Locale& operator=(const CUtf8Locale&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string before_;
  bool ok_;
};

class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  Answer Convert(const std::string& in) {
    char out[64];
    char* source = const_cast<char*>(in.data());
    size_t source_left = in.size();
    char* target = out;
    size_t target_left = sizeof out;
    ConvertStop stop = ConvertStop::kDone;
    if (iconv(cd_, &source, &source_left, &target, &target_left) == static_cast<size_t>(-1)) {
      stop = errno == EILSEQ   ? ConvertStop::kInvalid
             : errno == EINVAL ? ConvertStop::kIncomplete
                               : ConvertStop::kFull;
    }
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return {stop, in.size() - source_left, std::string(out, sizeof out - target_left)};
  }

 private:
  iconv_t cd_;
};

using Builtin = Conversion (*)(const char*, size_t, char*, size_t);

inline Answer Convert(Builtin convert, const std::string& in) {
  char out[64];
  const Conversion done = convert(in.data(), in.size(), out, sizeof out);
  return {done.stop, done.read, std::string(out, done.written)};
}

// Compares the built-in conversion with iconv for each input; stops at the first few differences.
inline void ExpectSameAsIconv(const char* to, const char* from, Builtin convert,
                              const std::vector<std::string>& inputs) {
  Iconv reference(to, from);
  if (!reference.ok()) KALVET_SKIP() << "iconv has no " << from << " to " << to << " converter";
  int differences = 0;
  for (const std::string& in : inputs) {
    const Answer expected = reference.Convert(in);
    const Answer got = Convert(convert, in);
    if (got == expected) continue;
    ADD_FAILURE() << from << " " << Hex(in) << ": iconv " << expected << "; built-in " << got;
    if (++differences == 10) return;
  }
}

// Every text of one and two bytes.
inline std::vector<std::string> EveryTwoByteText() {
  std::vector<std::string> texts;
  for (int a = 0; a < 256; ++a) {
    texts.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) texts.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  return texts;
}

// A conversion's stop before a character that does not fit in capacity bytes: read bytes of in
// converted into bytes, the rest left (done when read is all of in).
struct FitCase {
  Builtin convert;
  std::string in;
  size_t capacity;
  size_t read;
  std::string bytes;
};

inline void ExpectStopsBeforeWhatDoesNotFit(const std::vector<FitCase>& cases) {
  for (const FitCase& c : cases) {
    char out[8];
    const Conversion done = c.convert(c.in.data(), c.in.size(), out, c.capacity);
    EXPECT_EQ(done.stop, c.read == c.in.size() ? ConvertStop::kDone : ConvertStop::kFull)
        << Hex(c.in) << " into " << c.capacity;
    EXPECT_EQ(done.read, c.read) << Hex(c.in) << " into " << c.capacity;
    EXPECT_EQ(std::string(out, done.written), c.bytes) << Hex(c.in) << " into " << c.capacity;
  }
}

// The console's text for a terminal of iconv's target set as iconv gives it run by run: ASCII as
// it is, each run of well-formed characters converted, a character without a form, an
// undecodable byte and a control byte of the note (bytes note_start to note_end - 1) each shown
// as the replacement.
inline std::string ShownByIconvRunByRun(Iconv& to_terminal, const std::string& text,
                                        size_t note_start, size_t note_end,
                                        const std::string& replacement) {
  std::string shown;
  for (size_t i = 0; i < text.size();) {
    const Cp932Piece piece = NextCp932Piece(text.data(), i, text.size(), note_start, note_end);
    if (piece.kind == Cp932PieceKind::kAscii) {
      shown += text[i];
    } else if (piece.kind == Cp932PieceKind::kUndecodable) {
      shown += replacement;
    } else {
      std::string run = text.substr(i, piece.length);
      while (!run.empty()) {
        const Answer answer = to_terminal.Convert(run);
        shown += answer.bytes;
        if (answer.stop == ConvertStop::kDone) break;
        const size_t failed = IsCp932LeadByte(static_cast<unsigned char>(run[answer.read])) ? 2 : 1;
        shown += replacement;
        run.erase(0, answer.read + failed);
      }
    }
    i += piece.length;
  }
  return shown;
}

// The console's text of a terminal: bytes start to end - 1 of the CP932 text into out (room for
// 3 x (end - start) + 3 bytes), with the note's bytes note_start to note_end - 1.
using Shown = size_t (*)(const char* text, size_t start, size_t end, size_t note_start,
                         size_t note_end, char* out);

// Compares the console's text with iconv's run by run for every text of one and two bytes, and of
// three from the bytes given (the edges of the classes), each with no note, as a note, and with
// the note from its second byte; stops at the first few differences.
inline void ExpectShownAsIconvRunByRun(Iconv& to_terminal, Shown shown,
                                       const std::string& replacement,
                                       const std::vector<unsigned char>& edges) {
  std::vector<std::string> texts = EveryTwoByteText();
  for (const unsigned char a : edges) {
    for (const unsigned char b : edges) {
      for (const unsigned char c : edges) {
        texts.push_back({static_cast<char>(a), static_cast<char>(b), static_cast<char>(c)});
      }
    }
  }
  int differences = 0;
  for (const std::string& text : texts) {
    const size_t notes[][2] = {{0, 0}, {0, text.size()}, {1, text.size()}};
    for (const auto& note : notes) {
      char out[3 * 3 + 3];
      const size_t written = shown(text.data(), 0, text.size(), note[0], note[1], out);
      const std::string expected =
          ShownByIconvRunByRun(to_terminal, text, note[0], note[1], replacement);
      if (std::string(out, written) == expected) continue;
      ADD_FAILURE() << Hex(text) << "note " << note[0] << "-" << note[1] << ": iconv "
                    << Hex(expected) << "; shown " << Hex(std::string(out, written));
      if (++differences == 10) return;
    }
  }
}

}  // namespace kalvet_test
