// Deleting a note after a one-key yes/no question.
#pragma once

#include <cstdint>

#include "store/day_record.h"

// Index (0 to 19) of the slot of the ordinal-th occupied slot in slot order, or -1 when the
// ordinal is below 1 or above the number of occupied slots.
int FindEntrySlot(const DayRecord& record, int16_t ordinal);

// Enter, Y and y confirm; Esc, N and n decline; every other byte leaves the question waiting.
bool IsAnswerKey(uint8_t key);
bool IsYesKey(uint8_t key);

// Shows the chosen entry of the record in memory with the month and day of the command, asks the
// question and clears the slot's category on a yes; reports 7 when the ordinal names no entry.
void DeleteEntry(int16_t ordinal, uint8_t month, uint8_t day);
