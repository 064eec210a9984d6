/*
 * Turns the text of repeat rules and durations into numbers, and dates into seconds or local time.
 * A rule is first split into its parts, with whatever cannot be judged gathered in one flag, and
 * is then held against the event's start date. Malformed numbers and durations are refused by a
 * false return.
 */
#include "companion/readers/ics_dates.h"

#include "platform/companion.h"
#include "store/calendar.h"

bool ParseNumber(const char* value, int length, int low, int high, int* number) {
  int i = 0;
  int sign = 1;
  if (i < length && (value[i] == '+' || value[i] == '-')) sign = value[i++] == '-' ? -1 : 1;
  if (i == length) return false;
  int64_t n = 0;
  for (; i < length; ++i) {
    if (value[i] < '0' || value[i] > '9') return false;
    n = n * 10 + (value[i] - '0');
    // Tested at each digit, so a long run of digits cannot overflow; no bound passed in this file
    // is above 100000.
    if (n > 100000) return false;
  }
  n *= sign;
  if (n < low || n > high) return false;
  *number = static_cast<int>(n);
  return true;
}

YearlyRule ParseRule(const char* value, int length) {
  YearlyRule rule = {false, 0, 0, 0, 0, false};
  // Speed: the rule of a birthday or anniversary, as most are written, told whole.
  if (IsName(value, length, "FREQ=YEARLY")) {
    rule.yearly = true;
    return rule;
  }
  int i = 0;
  while (i < length) {
    int end = i;
    while (end < length && value[end] != ';') ++end;
    int equals = i;
    while (equals < end && value[equals] != '=') ++equals;
    const char* key = value + i;
    const int key_length = equals - i;
    // A part without "=" gets an empty value at its end.
    const char* v = value + (equals < end ? equals + 1 : end);
    const int v_length = end - (equals < end ? equals + 1 : end);
    if (IsName(key, key_length, "FREQ")) {
      rule.yearly = IsName(v, v_length, "YEARLY");
    } else if (IsName(key, key_length, "INTERVAL")) {
      if (!ParseNumber(v, v_length, 1, 100000, &rule.interval)) rule.other = true;
    } else if (IsName(key, key_length, "BYMONTH")) {
      if (!ParseNumber(v, v_length, 1, 12, &rule.by_month)) rule.other = true;
    } else if (IsName(key, key_length, "BYMONTHDAY")) {
      // 0 lies within the range but means "not given" in the rule, so a written 0 is flagged
      // instead. A list such as 1,15 fails at its comma.
      if (!ParseNumber(v, v_length, -31, 31, &rule.by_month_day) || rule.by_month_day == 0) {
        rule.other = true;
      }
    } else if (IsName(key, key_length, "COUNT")) {
      if (!ParseNumber(v, v_length, 1, 100000, &rule.count)) rule.other = true;
    } else if (!IsName(key, key_length, "UNTIL") && !IsName(key, key_length, "WKST")) {
      rule.other = true;
    }
    i = end + 1;
  }
  return rule;
}

bool YearlyOnItsDay(const YearlyRule& rule, const CalendarDate& start) {
  // Comes before the yearly test: with one occurrence the frequency does not matter, so
  // FREQ=DAILY;COUNT=1 passes.
  if (rule.count == 1 && !rule.other) return true;
  if (!rule.yearly || rule.other || rule.interval > 1) return false;
  if (rule.by_month != 0 && rule.by_month != start.month) return false;
  if (rule.by_month_day > 0) return rule.by_month_day == start.day;
  // -1 is the month's last day: a start on February 28 matches in 2023 but not in 2024.
  if (rule.by_month_day == -1) {
    const int last =
        start.month == 2 ? (IsLeapYear(start.year) ? 29 : 28) : DaysInBookMonth(start.month);
    return start.day == last;
  }
  return rule.by_month_day == 0;
}

// Sums the units: P1DT2H30M is 86400 + 7200 + 1800 = 95400. M counts only after T, so P1M is
// refused, as are a minus sign and a bare P.
bool ParseDuration(const char* value, int length, int64_t* seconds) {
  int i = 0;
  if (i < length && value[i] == '+') ++i;
  if (i < length && value[i] == '-') return false;
  if (i >= length || (value[i] != 'P' && value[i] != 'p')) return false;
  ++i;
  int64_t total = 0;
  bool in_time = false;
  bool any = false;
  while (i < length) {
    if (value[i] == 'T' || value[i] == 't') {
      in_time = true;
      ++i;
      continue;
    }
    int64_t n = 0;
    int digits = 0;
    // Nine digits at most keep the sum's terms small; a tenth is taken as the unit and refused.
    while (i < length && value[i] >= '0' && value[i] <= '9' && digits < 9) {
      n = n * 10 + (value[i++] - '0');
      ++digits;
    }
    if (digits == 0 || i >= length) return false;
    const char unit = static_cast<char>(value[i++] & ~0x20);
    if (unit == 'W' && !in_time) {
      total += n * 7 * 86400;
    } else if (unit == 'D' && !in_time) {
      total += n * 86400;
    } else if (unit == 'H' && in_time) {
      total += n * 3600;
    } else if (unit == 'M' && in_time) {
      total += n * 60;
    } else if (unit == 'S' && in_time) {
      total += n;
    } else {
      return false;
    }
    any = true;
  }
  *seconds = total;
  return any;
}

int64_t SecondsOf(const CalendarDate& date) {
  return DaysFromCivil(date.year, date.month, date.day) * 86400 + date.hour * 3600 +
         date.minute * 60 + date.second;
}

void ToLocalTime(CalendarDate& date) {
  if (!date.utc || !date.has_time) return;
  const LocalTime local = LocalTimeOf(SecondsOf(date));
  // The shift can carry a date out of years 0 to 9999; it then stays in UTC, still marked so.
  if (local.year < 0 || local.year > 9999) return;
  // Clearing the UTC mark makes a second call do nothing.
  date = {true,       local.year,   local.month,  local.day, true,
          local.hour, local.minute, local.second, false};
}
