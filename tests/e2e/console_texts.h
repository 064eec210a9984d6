// What kalvet shows on a UTF-8 terminal, and the sizes of its data file, as the end-to-end tests
// expect them.
#pragma once

#include <cstddef>
#include <string>

namespace kalvet_test {

constexpr size_t kRecordSize = 1280;
constexpr size_t kSlotSize = 64;
constexpr size_t kFileSize = 366 * kRecordSize;

inline const std::string kBanner = "KALVET Ver1.00  (C) 2026 Kalvet.\r\n\r\n";
inline const std::string kQuestion = "削除してもよろしいですか？ [Y/N] ";
inline const std::string kNotFound = "KALVET.DATが見つかりません。\r\n\a";
inline const std::string kDayFull = "これ以上書き込めません。何か削除してください。\r\n\a";
inline const std::string kNoEntry = "削除データがありません。\r\n\a";

}  // namespace kalvet_test
