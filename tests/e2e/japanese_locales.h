// The Japanese locales that the tests of terminals and character sets run under, built for the
// test process with localedef, as a system need not have them installed.
#pragma once

#include <optional>
#include <string>

namespace kalvet_test {

// A directory holding the Japanese locale called name, built with localedef from ja_JP and the
// character map, once per process for each name; nothing when localedef is missing or fails. Use
// it as LOCPATH with LC_ALL=name. Safe to call from several threads.
std::optional<std::string> LocaleDir(const std::string& charmap, const std::string& name);
// ja_JP.CHARMAP, with LC_ALL=ja_JP.CHARMAP.
std::optional<std::string> JapaneseLocaleDir(const std::string& charmap);
// ja_JP.SJIS (Shift_JIS), with LC_ALL=ja_JP.SJIS.
std::optional<std::string> ShiftJisLocaleDir();
// ja_JP.eucJP (EUC-JP), with LC_ALL=ja_JP.eucJP.
std::optional<std::string> EucJpLocaleDir();

}  // namespace kalvet_test
