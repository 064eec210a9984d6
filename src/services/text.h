// Length-prefixed byte texts of at most 255 CP932 bytes, as the program keeps them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The bytes that a text holds: a command word, the joined note text of an add.
constexpr int TextCapacity = 255;

struct Text {
  uint8_t length;
  char bytes[TextCapacity];
};

// The bytes of a text from 1-based byte position first, at most width of them; fewer where the
// text ends, none where it ends before first. The command's fields are read this way.
struct TextField {
  const char* bytes;
  int length;
};

inline TextField FieldOf(const Text& text, int first, int width) {
  const int start = first - 1;
  const int left = text.length - start;
  return {text.bytes + start, left <= 0 ? 0 : left < width ? left : width};
}

// Appends up to length bytes, stopping at the 255-byte capacity.
inline void AppendToText(Text& text, const char* bytes, int length) {
  const int room = TextCapacity - text.length;
  const int count = length < room ? length : room;
  if (count <= 0) return;
  std::memcpy(text.bytes + text.length, bytes, static_cast<size_t>(count));
  text.length = static_cast<uint8_t>(text.length + count);
}
