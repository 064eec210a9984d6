// Number conversion, console output in statements, the I/O check and the end of a run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "front/text.h"

// Where a check stands in the program; shown as the second group of the runtime error location.
enum CheckPlace : uint16_t {
  kCheckBannerLine = 0x0110,
  kCheckBannerGap = 0x0114,
  kCheckUsageLine = 0x0120,  // + line number, 3 to 8
  kCheckReportText = 0x0130,
  kCheckReportBell = 0x0134,
  kCheckCreate = 0x0210,
  kCheckCreatePosition = 0x0214,
  kCheckCreateWrite = 0x0218,
  kCheckCreateFlush = 0x021C,
  kCheckCreateClose = 0x0220,
  kCheckReadPosition = 0x0230,
  kCheckRead = 0x0234,
  kCheckWritePosition = 0x0240,
  kCheckWrite = 0x0244,
  kCheckWriteFlush = 0x0248,
  kCheckClose = 0x0250,
  kCheckCloseFullDay = 0x0254,
  kCheckEntryLine = 0x0260,
  kCheckDeleteQuestion = 0x0270,
};

// The whole text must be one number: optional leading spaces, an optional sign, then decimal
// digits (at most 2^31 - 1) or "$" and hexadecimal digits (any 32-bit pattern). Anything else,
// trailing bytes included, gives 0.
int32_t ToNumberOrZero(const char* bytes, int length);

// A text of n spaces, n capped at 255; empty for n below 1.
Text BlankText(int16_t n);

// The console writes. Each fills on the left with spaces up to the width and never cuts; what is
// written belongs to the current statement until EndLine or FlushConsole shows it.
void WriteText(const char* bytes, int length, int16_t width);
void WriteChar(char byte, int16_t width);
void WriteInteger(int32_t value, int16_t width);
template <std::size_t N>
void WriteLiteral(const char (&literal)[N]) {
  WriteText(literal, static_cast<int>(N - 1), 0);
}
void EndLine();       // closes the statement with CR LF and shows it
void FlushConsole();  // shows the statement without a line end

// Returns when no file failure is pending; otherwise ends the run with the I/O failure report.
void CheckIo(CheckPlace place);

// Ends the run: the terminal restored, the console closed (a pending break wins), exit.
[[noreturn]] void EndRun(int status);

// The break rule: "^C" on the console and exit status 255.
[[noreturn]] void ApplyBreakRule();

// The keyboard as the yes/no question uses it.
uint8_t ReadKeyByte();
void FlushKeyboard();
