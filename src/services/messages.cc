#include "services/messages.h"

#include <cstddef>

#include "services/check_places.h"
#include "services/console.h"
#include "services/run_end.h"
#include "services/texts.h"

namespace {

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
    CheckIo(EndLine(), static_cast<CheckPlace>(kCheckUsageLine + line++));
  }
}

}  // namespace

void Banner() {
  WriteLiteral(kProgramName);
  WriteLiteral(kVersion);
  WriteLiteral(kCreditLine);
  CheckIo(EndLine(), kCheckBannerLine);
  CheckIo(EndLine(), kCheckBannerGap);
}

void VersionLine() {
  WriteLiteral(kProgramName);
  WriteLiteral(kVersion);
  CheckIo(EndLine(), kCheckVersionLine);
}

void WaitingNotice() {
  static bool shown = false;
  if (shown) return;
  shown = true;
  WriteLiteral(kWaitingNotice);
  CheckIo(EndLine(), kCheckWaitingNotice);
}

uint16_t DeleteQuestion() {
  WriteLiteral(kDeleteQuestion);
  return FlushConsole();
}

void NoJournalNotice() {
  WriteLiteral(kNoJournalNotice);
  CheckIo(EndLine(), kCheckNoJournalNotice);
}

void ReportAndExit(ReportCode code) {
  if (code == kReportUsage) {
    UsageScreen();
  } else {
    const ReportText& text = kReportTexts[code - kReportBadLetter];
    WriteText(text.bytes, text.length, 0);
    CheckIo(EndLine(), kCheckReportText);
  }
  WriteChar('\a', 0);
  CheckIo(FlushConsole(), kCheckReportBell);
  EndRun(code == kReportUsage ? 0 : 1);
}
