// The command as the words give it: the action letter of word 1, the date at its fixed positions
// and its record, and the fields that the add and delete commands take from the words.
#pragma once

#include <cstdint>

#include "services/messages.h"
#include "services/text.h"
#include "store/day_record.h"

// The parsed command.
extern Text CommandText;   // word 1; the add command then joins its note text here
extern char OptionLetter;  // first byte of CommandText
extern uint8_t MonthNumber;
extern uint8_t DayNumber;
extern int16_t DayIndex;  // 0 (January 1) to 365 (December 31) in a leap year

bool IsValidLetter(char letter);
bool IsAddLetter(char letter);
bool IsModifyLetter(char letter);
bool IsListLetter(char letter);

// The report for a month and day as the command line gives them: kNoReport when the date exists
// in a leap year, kReportBadMonth, or kReportBadDay for a bad day of a good month.
ReportCode DateReport(uint8_t month, uint8_t day);

// The record number of a valid date: 0 for January 1 to 365 for December 31; February 29 is 59.
int16_t DayIndexOf(uint8_t month, uint8_t day);

// What the command words ask for, up to the point where the data file would be opened: the usage
// screen (no word, or word 1 exactly "--help"), the version ("--version"), the create command, a
// report on the letter or the date, or a command on one day. For
// kList, kAdd and kDelete, CommandText, OptionLetter, MonthNumber, DayNumber and DayIndex are set;
// the bad month and day results leave OptionLetter, MonthNumber and DayNumber set. Prints nothing.
enum class Command {
  kUsage,
  kVersion,
  kCreate,
  kBadLetter,
  kBadMonth,
  kBadDay,
  kList,
  kAdd,
  kDelete
};
Command ParseCommand();

// The add command: the category of its letter (A, B, C in either case: 1, 2, 3) and the year of
// bytes 2 to 5 (0 when they are no number).
SlotCategory AddCategory();
int16_t AddYear();

// The note text: word 1 from byte 11 (from byte 12 when bytes 10 and 11 are one double-byte
// separator), at most 60 bytes, then each further word after one space, held in CommandText and
// never beyond 255 bytes.
void JoinEntryText();

// The delete command's ordinal: bytes 7 (8 after a double-byte separator at 6 and 7) to the end
// of word 1, low 16 bits (0 when no number).
int16_t DeleteOrdinal();
