// The command as the words give it: the action letter of word 1, the date at its fixed positions
// and its record, and the fields that the add and delete commands take from the words.
#pragma once

#include <cstdint>

#include "platform/words.h"
#include "services/messages.h"
#include "services/text.h"
#include "store/day_record.h"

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
// report on the letter or the date, or a command on one day.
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

// The parsed command. The bad letter sets the text and the letter; a valid letter also the month
// and day and the fields of its own command (the add's category and year, the delete's ordinal),
// whatever the date; kList, kAdd and kDelete the day index too. Other fields are 0.
struct ParsedCommand {
  Command command;
  Text command_text;   // word 1, cut to 255 bytes
  char option_letter;  // its first byte
  uint8_t month_number;
  uint8_t day_number;
  int16_t day_index;  // 0 (January 1) to 365 (December 31) in a leap year
  // The add command: the category of its letter (A, B, C in either case: 1, 2, 3) and the year of
  // bytes 2 to 5 (0 when they are no number).
  SlotCategory add_category;
  int16_t add_year;
  // The delete command: bytes 7 (8 after a double-byte separator at 6 and 7) to the end of word
  // 1, low 16 bits (0 when no number).
  int16_t delete_ordinal;
};
ParsedCommand ParseCommand(const CommandWords& words);

// The add command's note text: word 1 from byte 11 (from byte 12 when bytes 10 and 11 are one
// double-byte separator), at most 60 bytes, then each further word after one space, never beyond
// 255 bytes.
Text JoinEntryText(const ParsedCommand& command, const CommandWords& words);
