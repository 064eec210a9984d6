// The check places of the 01xx range, shown as the second group of the runtime error location:
// the statements of the program's fixed texts, in one table so that no two share a place by
// mistake. Each is a program location that a user may have written down.
#pragma once

#include <initializer_list>

#include "services/run_end.h"

// The shape of every layer's table of check places (this one, the store's 02xx, the companions'
// 03xx): its places listed once more after it, for this check that each lies in the table's range
// and that no two are the same. Names that share a location on purpose are listed once.
constexpr bool CheckPlacesApart(CheckPlace range, std::initializer_list<CheckPlace> places) {
  for (const CheckPlace* place = places.begin(); place != places.end(); ++place) {
    if (*place < range || *place > range + 0xFF) return false;
    for (const CheckPlace* other = places.begin(); other != place; ++other)
      if (*other == *place) return false;
  }
  return true;
}

// The banner's line and the empty line after it.
constexpr CheckPlace kCheckBannerLine = 0x0110;
constexpr CheckPlace kCheckBannerGap = 0x0114;
// Lines 3 to 8 of the usage screen: this place plus the line number, 0x0123 to 0x0128.
constexpr CheckPlace kCheckUsageLine = 0x0120;
// A report's text and its bell.
constexpr CheckPlace kCheckReportText = 0x0130;
constexpr CheckPlace kCheckReportBell = 0x0134;
// The notices: the wait for another run's lock, a change without its journal.
constexpr CheckPlace kCheckWaitingNotice = 0x0140;
constexpr CheckPlace kCheckNoJournalNotice = 0x0144;
// The version line.
constexpr CheckPlace kCheckVersionLine = 0x0148;

static_assert(CheckPlacesApart(0x0100,
                               {kCheckBannerLine, kCheckBannerGap, kCheckUsageLine + 3,
                                kCheckUsageLine + 4, kCheckUsageLine + 5, kCheckUsageLine + 6,
                                kCheckUsageLine + 7, kCheckUsageLine + 8, kCheckReportText,
                                kCheckReportBell, kCheckWaitingNotice, kCheckNoJournalNotice,
                                kCheckVersionLine}));
