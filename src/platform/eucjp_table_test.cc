// The built-in conversions between CP932 and EUC-JP against the C library's iconv, which they must
// answer exactly as: every code of both sets, and the malformed and cut-off forms.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/cp932.h"
#include "platform/cp932_eucjp.h"
#include "support/iconv_reference.h"

namespace {

using kalvet_test::EveryTwoByteText;
using kalvet_test::ExpectSameAsIconv;
using kalvet_test::ExpectShownAsIconvRunByRun;
using kalvet_test::ExpectStopsBeforeWhatDoesNotFit;
using kalvet_test::Iconv;

const std::string kKanji = "\x93\xFA";     // 日 in CP932
const std::string kEucKanji = "\xC6\xFC";  // 日 in EUC-JP

TEST(EucJpTableTest, EveryCp932CodeToEucJpAsIconv) {
  // Every byte alone and with every second byte, and each pair behind a kanji, so that a
  // failure's place is compared too.
  std::vector<std::string> inputs = EveryTwoByteText();
  for (int lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsCp932LeadByte(static_cast<unsigned char>(lead))) continue;
    for (int trail = 0x40; trail <= 0xFC; ++trail) {
      inputs.push_back(kKanji + static_cast<char>(lead) + static_cast<char>(trail));
    }
  }
  ExpectSameAsIconv("EUC-JP", "CP932", Cp932ToEucJp, inputs);
}

TEST(EucJpTableTest, EveryEucJpCodeToCp932AsIconv) {
  // Every text of one and two bytes, every three bytes after 8Fh (JIS X 0212), and each two- and
  // three-byte code behind a kanji.
  std::vector<std::string> inputs = EveryTwoByteText();
  for (int row = 0; row < 256; ++row) {
    for (int cell = 0; cell < 256; ++cell) {
      const std::string code = {'\x8F', static_cast<char>(row), static_cast<char>(cell)};
      inputs.push_back(code);
      if (row >= 0xA1 && cell >= 0xA1) {
        inputs.push_back(kEucKanji + code);
        inputs.push_back(kEucKanji + code.substr(1));
      }
    }
  }
  inputs.push_back(kEucKanji + "\x8E\xB1");
  ExpectSameAsIconv("CP932", "EUC-JP", EucJpToCp932, inputs);
}

TEST(EucJpTableTest, TextsWithFailuresInsideAsIconv) {
  // Where a longer text stops: the first failure wins, whatever follows it.
  const std::vector<std::string> cp932 = {
      "\x93\xFA\x96\x7B\x8C\xEA",   // 日本語
      "A\x93\xFA\x87\x40\x93\xFA",  // ① (which EUC-JP lacks) in the middle
      "\x93\xFA\xFF\x93",           // an undecodable byte, then a cut pair
      "\x93\xFA\x93",               // a cut pair at the end
      "\xB1\xB2\x5C\x7E\xFA\x40",   // half-width katakana, backslash, tilde, an IBM kanji
  };
  ExpectSameAsIconv("EUC-JP", "CP932", Cp932ToEucJp, cp932);
  const std::vector<std::string> euc = {
      "\xC6\xFC\xCB\xDC\xB8\xEC",       // 日本語
      "\xC6\xFC\x8E\xB1\x8F\xA2\xB7z",  // a katakana and the ～ of JIS X 0212
      "\xC6\xFC\x8F\xA2",               // a JIS X 0212 code cut at the end
      "\xC6\xFC\xC6",                   // a cut pair at the end
      "\xC6\xFC\xA1\x41\xC6\xFC",       // a second byte that is none
      "\xC6\xFC\x8F\xB0\xA1",           // a JIS X 0212 kanji that CP932 lacks
  };
  ExpectSameAsIconv("CP932", "EUC-JP", EucJpToCp932, euc);
}

TEST(EucJpTableTest, StopsBeforeACharacterThatDoesNotFit) {
  ExpectStopsBeforeWhatDoesNotFit({
      {Cp932ToEucJp, "A\x93\xFA", 2, 1, "A"},
      {Cp932ToEucJp, "A\x93\xFA", 3, 3, "A\xC6\xFC"},
      {Cp932ToEucJp, "A\x81\x60", 3, 1, "A"},  // three bytes of JIS X 0212
      {Cp932ToEucJp, "A\x81\x60", 4, 3, "A\x8F\xA2\xB7"},
      {EucJpToCp932, "A\xC6\xFC", 2, 1, "A"},
      {EucJpToCp932, "A\xC6\xFC", 3, 3, "A\x93\xFA"},
      {EucJpToCp932, "A\x8E\xB1", 1, 1, "A"},
      {EucJpToCp932, "A\x8E\xB1", 2, 3, "A\xB1"},
  });
}

// The console's text for an EUC-JP terminal as iconv gives it run by run, a character without a
// form, an undecodable byte and a control byte of the note each shown as "?".
TEST(EucJpTableTest, ConsoleTextOnAnEucJpTerminalAsIconvRunByRun) {
  Iconv to_euc("EUC-JP", "CP932");
  if (!to_euc.ok()) KALVET_SKIP() << "iconv has no CP932 to EUC-JP converter";
  ExpectShownAsIconvRunByRun(to_euc, Cp932ToEucJpTerminal, "?",
                             {0x00, 0x0A, 0x1B, 0x20, 0x40, 0x5C, 0x7E, 0x7F, 0x80, 0x81, 0x87,
                              0x9F, 0xA0, 0xA1, 0xDF, 0xE0, 0xEF, 0xFA, 0xFC, 0xFD, 0xFF});
}

}  // namespace
