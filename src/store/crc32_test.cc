#include "store/crc32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

uint32_t Crc32Of(const std::string& text) {
  return Crc32(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()));
}

TEST(Crc32Test, KnownValues) {
  struct Case {
    std::string text;
    uint32_t crc;
  };
  const Case cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"abc", 0x352441C2u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
      {std::string(32, '\0'), 0x190A55ADu},
      {std::string(32, '\xFF'), 0xFF6CAB0Bu},
  };
  for (const Case& c : cases) EXPECT_EQ(Crc32Of(c.text), c.crc) << '"' << c.text << '"';
}

// The CRC a bit at a time, as the polynomial defines it.
uint32_t BitByBit(const uint8_t* bytes, size_t length) {
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

TEST(Crc32Test, EveryLengthAndPlaceAsBitByBit) {
  // Every length up to a few blocks of eight, from every place within a block: the blocks, the
  // bytes after the last whole block, and a start that is not aligned.
  std::vector<uint8_t> bytes(200);
  uint32_t seed = 12345;
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  for (size_t start = 0; start < 8; ++start) {
    for (size_t length = 0; length + start <= 120; ++length) {
      EXPECT_EQ(Crc32(bytes.data() + start, static_cast<int>(length)),
                BitByBit(bytes.data() + start, length))
          << "from " << start << ", " << length << " bytes";
    }
  }
  EXPECT_EQ(Crc32(bytes.data(), 200), BitByBit(bytes.data(), 200));
}

TEST(Crc32Test, AsTheTablesForEveryLengthAndAlignment) {
  // Where the processor has a carry-less multiply, Crc32 folds blocks of 64 bytes with it: up to
  // a journal of two records and past it, from every alignment of a 16-byte load, each count of
  // blocks with every count of bytes left for the tables.
  std::vector<uint8_t> bytes(2 * 1280 + 200);
  uint32_t seed = 98765;
  for (uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
  }
  for (size_t start = 0; start < 16; ++start) {
    for (size_t length = 0; length + start <= bytes.size(); ++length) {
      const int n = static_cast<int>(length);
      ASSERT_EQ(Crc32(bytes.data() + start, n), Crc32ByTables(bytes.data() + start, n))
          << "from " << start << ", " << length << " bytes";
    }
  }
  // Bytes of all zeros and all ones, where a fault in a constant or a reduction shows plainly.
  for (const uint8_t fill : {uint8_t{0}, uint8_t{0xFF}}) {
    const std::vector<uint8_t> same(4096, fill);
    for (const int n : {64, 128, 1000, 4096}) {
      EXPECT_EQ(Crc32(same.data(), n), Crc32ByTables(same.data(), n))
          << n << " bytes of " << int{fill};
    }
  }
  // A megabyte, about the journal of a whole book.
  const std::vector<uint8_t> zeros(1 << 20, 0);
  EXPECT_EQ(Crc32(zeros.data(), 1 << 20), Crc32ByTables(zeros.data(), 1 << 20));
}

}  // namespace
