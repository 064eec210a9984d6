// What the fuzz targets share: a failed property aborts with a message, and fuzz input becomes
// command words, often in valid UTF-8 so that the conversion to CP932 succeeds and the parsing
// behind it is reached.
#pragma once

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace kalvet_fuzz {

inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property violated: %s\n", property);
  abort();
}

inline void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// A byte from 80h up stands for one character: hiragana (and the unassigned U+3040), half-width
// katakana (and U+FF60, which CP932 lacks), then a mix of kanji, the characters whose CP932 form
// is special (wave dash, minus, NEC and IBM rows) and some with no CP932 form at all.
inline void AppendCharacterFor(std::string& out, uint8_t byte) {
  static constexpr uint32_t kMixed[32] = {
      0x6587, 0x5B57, 0x5217, 0x30C6,  0x30B9, 0x30C8, 0x65E5, 0x8A18,  // 文字列テスト日記
      0x30FC, 0x3001, 0x3002, 0xFF5E,  0x301C, 0x2212, 0x2225, 0xFFE2,  // ー、。～〜−∥￢
      0x2460, 0x2160, 0x3231, 0x9AD9,  0x7E8A, 0x3000, 0xFFE5, 0xFF01,  // ①Ⅰ㈱髙纊　￥！
      0x00A5, 0x00E9, 0x20AC, 0x1F600, 0x00A0, 0xFEFF, 0x0080, 0x10FFFF,
  };
  if (byte < 0x80) {
    out += static_cast<char>(byte);
  } else if (byte < 0xC0) {
    AppendUtf8(out, 0x3040u + (byte - 0x80u));
  } else if (byte < 0xE0) {
    AppendUtf8(out, 0xFF60u + (byte - 0xC0u));
  } else {
    AppendUtf8(out, kMixed[byte - 0xE0]);
  }
}

// Splits the bytes at every 0 byte into words (an empty input gives none; two 0 bytes in a row
// give an empty word). With utf8 set, bytes from 80h up become characters in valid UTF-8.
inline std::vector<std::string> SplitWords(const uint8_t* data, size_t size, bool utf8) {
  std::vector<std::string> words;
  if (size == 0) return words;
  words.emplace_back();
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      words.emplace_back();
    } else if (utf8) {
      AppendCharacterFor(words.back(), data[i]);
    } else {
      words.back() += static_cast<char>(data[i]);
    }
  }
  return words;
}

// argv for the words: a program name, the words, a closing null pointer. The words must outlive
// it.
inline std::vector<char*> ArgumentVector(std::vector<std::string>& words) {
  static char program[] = "kalvet";
  std::vector<char*> argv = {program};
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

}  // namespace kalvet_fuzz
