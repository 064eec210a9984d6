/*
 * Writes the fixed texts through the console's open statement and shows them line by line. After a
 * shown line, CheckIo gets a code for that place, so a new line needs its own code; DeleteQuestion
 * leaves this to its caller. ReportAndExit picks the usage screen or one table entry, rings the
 * bell and ends the run.
 */
#include "services/messages.h"

#include <cstddef>

#include "services/console.h"
#include "services/run_end.h"
#include "services/texts.h"

namespace {

// Where the reports are checked.
constexpr CheckPlace kCheckBannerLine = 0x0110;
constexpr CheckPlace kCheckBannerGap = 0x0114;
constexpr CheckPlace kCheckUsageLine = 0x0120;  // + line number, 3 to 8
constexpr CheckPlace kCheckReportText = 0x0130;
constexpr CheckPlace kCheckReportBell = 0x0134;
constexpr CheckPlace kCheckWaitingNotice = 0x0140;
constexpr CheckPlace kCheckNoJournalNotice = 0x0144;
constexpr CheckPlace kCheckVersionLine = 0x0148;

struct ReportText {
  const char* bytes;
  int length;
};

// N counts the literal's closing zero byte, which must not reach the console.
template <std::size_t N>
constexpr ReportText Entry(const char (&text)[N]) {
  return {text, static_cast<int>(N - 1)};
}

// Reports 2 to 9, in the order of their codes.
constexpr ReportText kReportTexts[] = {Entry(kBadLetterReport),     Entry(kBadMonthReport),
                                       Entry(kBadDayReport),        Entry(kNotFoundReport),
                                       Entry(kDayFullReport),       Entry(kNoEntryReport),
                                       Entry(kUnconvertibleReport), Entry(kBookReplacedReport)};
// Codes 2 to 9 need 9 - 2 + 1 = 8 entries; a code added at the end without its text stops the
// build.
static_assert(sizeof kReportTexts / sizeof kReportTexts[0] ==
              kReportBookReplaced - kReportBadLetter + 1);

// Lines 3 to 8 of the usage screen, below the banner.
constexpr ReportText kUsageLines[] = {Entry(kUsageOptions), Entry(kUsageCreate), Entry(kUsageList),
                                      Entry(kUsageAdd),     Entry(kUsageDelete), Entry(kUsageRule)};

void UsageScreen() {
  Banner();
  int line = 3;
  for (const ReportText& text : kUsageLines) {
    WriteText(text.bytes, text.length, 0);
    EndLine();
    // The first usage line is checked as 0x0123, the last as 0x0128.
    CheckIo(static_cast<CheckPlace>(kCheckUsageLine + line++));
  }
}

}  // namespace

void Banner() {
  WriteLiteral(kProgramName);
  WriteLiteral(kVersion);
  WriteLiteral(kCreditLine);
  EndLine();
  CheckIo(kCheckBannerLine);
  EndLine();
  CheckIo(kCheckBannerGap);
}

void VersionLine() {
  WriteLiteral(kProgramName);
  WriteLiteral(kVersion);
  EndLine();
  CheckIo(kCheckVersionLine);
}

void WaitingNotice() {
  static bool shown = false;
  if (shown) return;
  // Static, so it holds across calls: later waits return before writing anything.
  shown = true;
  WriteLiteral(kWaitingNotice);
  EndLine();
  CheckIo(kCheckWaitingNotice);
}

void DeleteQuestion() {
  WriteLiteral(kDeleteQuestion);
  FlushConsole();
}

void NoJournalNotice() {
  WriteLiteral(kNoJournalNotice);
  EndLine();
  CheckIo(kCheckNoJournalNotice);
}

void ReportAndExit(ReportCode code) {
  if (code == kReportUsage) {
    UsageScreen();
  } else {
    // Code 2 reads entry 0 and code 9 entry 7. kNoReport has no entry and must not be passed.
    const ReportText& text = kReportTexts[code - kReportBadLetter];
    WriteText(text.bytes, text.length, 0);
    EndLine();
    CheckIo(kCheckReportText);
  }
  WriteChar('\a', 0);
  // EndLine has already closed the text's statement, so the bell forms one of its own, shown
  // without a line end.
  FlushConsole();
  CheckIo(kCheckReportBell);
  EndRun(code == kReportUsage ? 0 : 1);
}
