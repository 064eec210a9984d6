/*
 * Defines the run's shared state; ErrorNumber starts at zero, no failure pending.
 */
#include "front/globals.h"

Text CommandText;
char OptionLetter;
uint8_t MonthNumber;
uint8_t DayNumber;
int16_t DayIndex;

DayRecord TheDayRecord;
DayBookFile TheDayBookFile;

uint16_t ErrorNumber;
