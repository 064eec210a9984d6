#include "services/messages.h"

#include <cstddef>

#include "services/console.h"
#include "services/run_end.h"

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

// All texts are CP932 bytes; the comments show them as Unicode.
constexpr char kProgramName[] = "KALVET ";
constexpr char kVersion[] = "Ver1.00";
constexpr char CreditLine[] = "  (C) 2026 Kalvet.";
static_assert(sizeof kProgramName - 1 + sizeof kVersion - 1 + sizeof CreditLine - 1 == 32);

// "オプションの指定が違います。" (28 bytes)
constexpr char kReport2[] =
    "\x83I\x83v\x83V\x83\x87\x83\x93\x82\xCC\x8Ew\x92\xE8\x82\xAA\x88\xE1\x82\xA2\x82\xDC\x82\xB7"
    "\x81"
    "B";
// "月の指定が不正です。" (20 bytes)
constexpr char kReport3[] =
    "\x8C\x8E\x82\xCC\x8Ew\x92\xE8\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81"
    "B";
// "日の指定が不正です。" (20 bytes)
constexpr char kReport4[] =
    "\x93\xFA\x82\xCC\x8Ew\x92\xE8\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81"
    "B";
// "KALVET.DATが見つかりません。" (28 bytes)
constexpr char kReport5[] =
    "KALVET.DAT\x82\xAA\x8C\xA9\x82\xC2\x82\xA9\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81"
    "B";
// "これ以上書き込めません。何か削除してください。" (46 bytes)
constexpr char kReport6[] =
    "\x82\xB1\x82\xEA\x88\xC8\x8F\xE3\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81"
    "B\x89\xBD\x82\xA9\x8D\xED\x8F\x9C\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81"
    "B";
// "削除データがありません。" (24 bytes)
constexpr char kReport7[] =
    "\x8D\xED\x8F\x9C\x83"
    "f\x81[\x83^\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81"
    "B";
// "変換できない文字があります。" (28 bytes)
constexpr char kReport8[] =
    "\x95\xCF\x8A\xB7\x82\xC5\x82\xAB\x82\xC8\x82\xA2\x95\xB6\x8E\x9A\x82\xAA\x82\xA0\x82\xE8\x82"
    "\xDC\x82\xB7\x81"
    "B";
// "他のKALVETがKALVET.DATを使用中です。終了を待っています。" (56 bytes)
constexpr char kWaitingNotice[] =
    "\x91\xBC\x82\xCCKALVET\x82\xAAKALVET.DAT\x82\xF0\x8Eg\x97p\x92\x86\x82\xC5\x82\xB7\x81"
    "B\x8FI\x97\xB9\x82\xF0\x91\xD2\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
    "B";
// "KALVET.JNLを作成できません。記録を直接書き込みます。" (52 bytes)
constexpr char kNoJournalNotice[] =
    "KALVET.JNL\x82\xF0\x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81"
    "B\x8BL\x98^\x82\xF0\x92\xBC\x90\xDA\x8F\x91\x82\xAB\x8D\x9E\x82\xDD\x82\xDC\x82\xB7\x81"
    "B";
// "--- ｵﾌﾟｼｮﾝ ---------------------------------------------------------" (68 bytes)
constexpr char kUsage3[] =
    "--- \xB5\xCC\xDF\xBC\xAE\xDD ---------------------------------------------------------";
// " NEW   新規データ作成 " (22 bytes)
constexpr char kUsage4[] =
    " NEW   \x90V\x8BK\x83"
    "f\x81[\x83^\x8D\xEC\x90\xAC ";
// " R     読み込み表示   " (22 bytes)
constexpr char kUsage5Label[] = " R     \x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x95\x5C\x8E\xA6   ";
// "例)KALVET R0501    5月1日のデータ表示" (37 bytes)
constexpr char kUsage5Example[] =
    "\x97\xE1)KALVET R0501    5\x8C\x8E"
    "1\x93\xFA\x82\xCC\x83"
    "f\x81[\x83^\x95\x5C\x8E\xA6";
// " A,B,C 書き込み       " (22 bytes)
constexpr char kUsage6Label[] = " A,B,C \x8F\x91\x82\xAB\x8D\x9E\x82\xDD       ";
// "例)KALVET A19680501:文字列(Max 60byte)" (38 bytes)
constexpr char kUsage6Example[] = "\x97\xE1)KALVET A19680501:\x95\xB6\x8E\x9A\x97\xF1(Max 60byte)";
// " D     削 除          " (22 bytes)
constexpr char kUsage7Label[] = " D     \x8D\xED \x8F\x9C          ";
// "例)KALVET D0501,2  5月1日の２番目のデータ削除" (45 bytes)
constexpr char kUsage7Example[] =
    "\x97\xE1)KALVET D0501,2  5\x8C\x8E"
    "1\x93\xFA\x82\xCC\x82Q\x94\xD4\x96\xDA\x82\xCC\x83"
    "f\x81[\x83^\x8D\xED\x8F\x9C";
constexpr char kRule[] = "--------------------------------------------------------------------";
static_assert(sizeof kReport2 - 1 == 28 && sizeof kReport3 - 1 == 20 && sizeof kReport4 - 1 == 20 &&
              sizeof kReport5 - 1 == 28 && sizeof kReport6 - 1 == 46 && sizeof kReport7 - 1 == 24 &&
              sizeof kReport8 - 1 == 28);
static_assert(sizeof kWaitingNotice - 1 == 56);
// "削除してもよろしいですか？ [Y/N] " (33 bytes)
constexpr char kDeleteQuestion[] =
    "\x8D\xED\x8F\x9C\x82\xB5\x82\xC4\x82\xE0\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82"
    "\xA9\x81H [Y/N] ";
static_assert(sizeof kDeleteQuestion - 1 == 33);
static_assert(sizeof kNoJournalNotice - 1 == 52);
static_assert(sizeof kUsage5Example - 1 == 37 && sizeof kUsage6Example - 1 == 38 &&
              sizeof kUsage7Example - 1 == 45);
static_assert(sizeof kUsage3 - 1 == 68 && sizeof kRule - 1 == 68);
static_assert(sizeof kUsage5Label - 1 == 22 && sizeof kUsage6Label - 1 == 22 &&
              sizeof kUsage7Label - 1 == 22 && sizeof kUsage4 - 1 == 22);

struct ReportText {
  const char* bytes;
  int length;
};

template <std::size_t N>
constexpr ReportText Entry(const char (&text)[N]) {
  return {text, static_cast<int>(N - 1)};
}

// Reports 2 to 8, in the order of their codes.
constexpr ReportText kReportTexts[] = {Entry(kReport2), Entry(kReport3), Entry(kReport4),
                                       Entry(kReport5), Entry(kReport6), Entry(kReport7),
                                       Entry(kReport8)};

// Line 3 to 8 of the usage screen.
void UsageLine(int line, const ReportText& label, const ReportText& example) {
  WriteText(label.bytes, label.length, 0);
  WriteText(example.bytes, example.length, 0);
  EndLine();
  CheckIo(static_cast<CheckPlace>(kCheckUsageLine + line));
}

void UsageScreen() {
  Banner();
  constexpr ReportText kNone = {"", 0};
  UsageLine(3, Entry(kUsage3), kNone);
  UsageLine(4, Entry(kUsage4), kNone);
  UsageLine(5, Entry(kUsage5Label), Entry(kUsage5Example));
  UsageLine(6, Entry(kUsage6Label), Entry(kUsage6Example));
  UsageLine(7, Entry(kUsage7Label), Entry(kUsage7Example));
  UsageLine(8, Entry(kRule), kNone);
}

}  // namespace

void Banner() {
  WriteLiteral(kProgramName);
  WriteLiteral(kVersion);
  WriteLiteral(CreditLine);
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
    const ReportText& text = kReportTexts[code - kReportBadLetter];
    WriteText(text.bytes, text.length, 0);
    EndLine();
    CheckIo(kCheckReportText);
  }
  WriteChar('\a', 0);
  FlushConsole();
  CheckIo(kCheckReportBell);
  EndRun(code == kReportUsage ? 0 : 1);
}
