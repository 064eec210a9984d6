// Regrouping: occupied slots first, A then B then C, each group in its former order.
#pragma once

#include "store/day_record.h"

// A stable permutation of the 20 slots: A, B, C, then slots of any other non-zero category (only
// a damaged file has them), then the empty slots. Whole 64-byte slots move, stale bytes included.
void RegroupSlots(DayRecord& record);
