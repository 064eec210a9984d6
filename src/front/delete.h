// The delete's conversation: the chosen note shown, a one-key yes/no question, the answer.
#pragma once

#include <cstdint>

#include "store/day_record.h"

// Enter, Y and y confirm; Esc, N and n decline; every other byte leaves the question waiting.
bool IsAnswerKey(uint8_t key);
bool IsYesKey(uint8_t key);

// Shows the ordinal-th entry of the record with the month and day of the command, asks the
// question and clears the slot's category on a yes; reports 7 when the ordinal names no entry.
void DeleteEntry(DayRecord& record, int16_t ordinal, uint8_t month, uint8_t day);
