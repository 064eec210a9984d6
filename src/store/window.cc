/*
 * Walks day indexes around the year to fill a window, and parses MMDD text into such an index.
 */
#include "store/window.h"

#include "store/calendar.h"

namespace {

constexpr int kFebruary29 = BookDayIndex(2, 29);

}  // namespace

void MakeWindow(int first, int days, bool count_february_29, DayWindow* window) {
  window->count = 0;
  int counted = 0;
  // The second bound ends the walk after one full round, however many days are asked for.
  for (int day = first; counted < days && window->count < DaysPerFile;
       day = (day + 1) % DaysPerFile) {
    window->days[window->count++] = static_cast<int16_t>(day);
    if (day != kFebruary29 || count_february_29) ++counted;
  }
}

int ParseMonthDay(const char* text) {
  int digits[4];
  for (int i = 0; i < 4; ++i) {
    // A short text fails here on its terminator, before anything past it is read.
    if (text[i] < '0' || text[i] > '9') return -1;
    digits[i] = text[i] - '0';
  }
  if (text[4] != '\0') return -1;
  const int month = digits[0] * 10 + digits[1];
  const int day = digits[2] * 10 + digits[3];
  return IsBookDay(month, day) ? BookDayIndex(month, day) : -1;
}
