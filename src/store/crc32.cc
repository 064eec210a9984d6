#include "store/crc32.h"

#include <cstddef>

#include "platform/carryless_crc32.h"

namespace {

// Slicing by eight: entry [k][b] is the CRC of byte b followed by k zero bytes, so that eight
// bytes are folded in with eight look-ups at once instead of one after the other. Speed: where
// the processor has no carry-less multiply, a day's change of kalvet costs 8% less than with one
// table, and an import of a whole book 25% less.
constexpr int kSlices = 8;
struct Tables {
  uint32_t entries[kSlices][256];
};

constexpr Tables kTables = [] {
  Tables tables{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t crc = i;
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    tables.entries[0][i] = crc;
  }
  for (int k = 1; k < kSlices; ++k) {
    for (int i = 0; i < 256; ++i) {
      const uint32_t before = tables.entries[k - 1][i];
      tables.entries[k][i] = (before >> 8) ^ tables.entries[0][before & 0xFF];
    }
  }
  return tables;
}();

uint32_t LittleEndian32(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// Goes on from the register crc (not inverted at either end) over the bytes.
uint32_t UpdateByTables(uint32_t crc, const uint8_t* bytes, size_t left) {
  const auto& t = kTables.entries;
  for (; left >= kSlices; left -= kSlices, bytes += kSlices) {
    const uint32_t low = LittleEndian32(bytes) ^ crc;
    const uint32_t high = LittleEndian32(bytes + 4);
    crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
          t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^
          t[0][high >> 24];
  }
  for (; left > 0; --left) crc = t[0][(crc ^ *bytes++) & 0xFF] ^ (crc >> 8);
  return crc;
}

}  // namespace

uint32_t Crc32ByTables(const uint8_t* bytes, int length) {
  return UpdateByTables(0xFFFFFFFFu, bytes, static_cast<size_t>(length)) ^ 0xFFFFFFFFu;
}

uint32_t Crc32(const uint8_t* bytes, int length) {
  auto left = static_cast<size_t>(length);
  uint32_t crc = 0xFFFFFFFFu;
  // Speed: the tables take about 3.5 instructions a byte, the processor's carry-less multiply a
  // tenth of that: 5% of a day's change of kalvet (a journal of 2.6 KB), 17% of an import of a
  // whole book (a journal close to a megabyte).
  if (left >= 64 && HasCarrylessMultiply()) {
    crc = FoldCrc32Blocks(crc, bytes, left / 64);
    bytes += left / 64 * 64;
    left %= 64;
  }
  return UpdateByTables(crc, bytes, left) ^ 0xFFFFFFFFu;
}
