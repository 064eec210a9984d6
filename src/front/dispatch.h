// The run from start to end: the command words, the action letter, the date and its record.
#pragma once

#include <cstdint>

bool IsValidLetter(char letter);
bool IsAddLetter(char letter);
bool IsModifyLetter(char letter);
bool IsListLetter(char letter);

// The report for a month and day as the command line gives them: 0 when the date exists in a leap
// year, 3 for a bad month, 4 for a bad day of a good month.
int DateReport(uint8_t month, uint8_t day);

// The record number of a valid date: 0 for January 1 to 365 for December 31; February 29 is 59.
int16_t DayIndexOf(uint8_t month, uint8_t day);

// The number in the field of CommandText at 1-based byte positions first and first + 1, fewer
// bytes where the word ends; low 8 bits.
uint8_t DateField(int first);

// What the command words ask for, up to the point where the data file would be opened. For kList
// and kModify, CommandText, OptionLetter, MonthNumber, DayNumber and DayIndex are set; the bad
// month and day results leave OptionLetter, MonthNumber and DayNumber set. Prints nothing.
enum class Command { kUsage, kCreate, kBadLetter, kBadMonth, kBadDay, kList, kModify };
Command ParseCommand();

// Carries out the command of argv and ends the process.
[[noreturn]] void RunKalvet(int argc, char** argv);
