// Length-prefixed byte texts of at most 255 CP932 bytes, as the program keeps them.
#pragma once

#include <cstdint>

constexpr int MaxTextBytes = 255;

struct Text {
  uint8_t length;
  char bytes[MaxTextBytes];
};

// Appends up to length bytes, stopping at the 255-byte capacity.
inline void AppendToText(Text& text, const char* bytes, int length) {
  for (int i = 0; i < length && text.length < MaxTextBytes; ++i) {
    text.bytes[text.length++] = bytes[i];
  }
}
