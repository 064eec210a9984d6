// The C library's iconv(3) as the reference that the built-in conversions must answer as: the
// same bytes, stopping the same way at the same place.
#pragma once

#include <errno.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/charset.h"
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

}  // namespace kalvet_test
