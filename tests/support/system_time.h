// The C library's calendar, for the unit tests of the portable code to compare with: those tests
// include no system header of their own.
#pragma once

#include <time.h>

#include <cstdint>

namespace kalvet_test {

// The UTC calendar time of seconds since 1970-01-01 00:00 UTC, as the C library gives it; false
// when it gives none.
struct SystemUtc {
  int year, month, day, hour, minute, second;
};
inline bool SystemUtcOf(int64_t seconds, SystemUtc* utc) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts {};
  if (gmtime_r(&t, &parts) == nullptr) return false;
  *utc = {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
          parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  return true;
}

}  // namespace kalvet_test
