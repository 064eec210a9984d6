#include "store/crc32.h"

#include <cstddef>

#ifdef KALVET_CRC32_CLMUL
#include <immintrin.h>
#endif

namespace {

// Slicing by eight: entry [k][b] is the CRC of byte b followed by k zero bytes, so that eight
// bytes are folded in with eight look-ups at once instead of one after the other.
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

#ifdef KALVET_CRC32_CLMUL
// Speed: a journal of a whole book is close to a megabyte, and the tables take 3.5 instructions
// a byte of it; folding 64 bytes at a time by carry-less multiplication takes about a tenth.
//
// The bits are reflected, as in the tables: bit 0 of a byte is the highest power of x. Four
// 128-bit lanes are carried along; each step multiplies a lane by x^512 mod P (split in its two
// halves, the constants k1 and k2) and adds the next 64 bytes. At the end the lanes are folded
// into one by x^128 (k3, k4), that one into 64 bits and then 32 (k4, k5), and a Barrett
// reduction by P (with mu = x^64 / P) leaves the register. Each constant is a power of x mod P,
// shifted left by one for the reflection.
constexpr uint64_t kFold512[2] = {0x0154442BD4u, 0x01C6E41596u};  // k1, k2
constexpr uint64_t kFold128[2] = {0x01751997D0u, 0x00CCAA009Eu};  // k3, k4
constexpr uint64_t kFold64 = 0x0163CD6124u;                       // k5
constexpr uint64_t kBarrett[2] = {0x01DB710641u, 0x01F7011641u};  // P, mu

__attribute__((target("pclmul,sse2"))) __m128i Load(const uint8_t* at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
}

// lane * k (its low half by the constant's low, its high by the constant's high) + next.
__attribute__((target("pclmul,sse2"))) __m128i Fold(__m128i lane, __m128i k, __m128i next) {
  return _mm_xor_si128(
      _mm_xor_si128(_mm_clmulepi64_si128(lane, k, 0x00), _mm_clmulepi64_si128(lane, k, 0x11)),
      next);
}

// The register crc carried over 'blocks' blocks of 64 bytes (at least one).
__attribute__((target("pclmul,sse2"))) uint32_t UpdateByFolding(uint32_t crc, const uint8_t* bytes,
                                                                size_t blocks) {
  __m128i x1 = _mm_xor_si128(Load(bytes), _mm_cvtsi32_si128(static_cast<int>(crc)));
  __m128i x2 = Load(bytes + 16);
  __m128i x3 = Load(bytes + 32);
  __m128i x4 = Load(bytes + 48);
  const __m128i k1k2 =
      _mm_set_epi64x(static_cast<long long>(kFold512[1]), static_cast<long long>(kFold512[0]));
  for (size_t b = 1; b < blocks; ++b) {
    bytes += 64;
    x1 = Fold(x1, k1k2, Load(bytes));
    x2 = Fold(x2, k1k2, Load(bytes + 16));
    x3 = Fold(x3, k1k2, Load(bytes + 32));
    x4 = Fold(x4, k1k2, Load(bytes + 48));
  }
  const __m128i k3k4 =
      _mm_set_epi64x(static_cast<long long>(kFold128[1]), static_cast<long long>(kFold128[0]));
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);

  // 128 bits to 64: the low half by x^96 (k4) added to the high half.
  const __m128i low32s = _mm_setr_epi32(-1, 0, -1, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  // 64 bits to 32 and the rest: the low 32 bits by x^64 (k5).
  const __m128i k5 = _mm_set_epi64x(0, static_cast<long long>(kFold64));
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 4),
                     _mm_clmulepi64_si128(_mm_and_si128(x1, low32s), k5, 0x00));
  // Barrett: q = (low 32 bits * mu) low 32 bits; remainder = x1 + q * P.
  const __m128i p_mu =
      _mm_set_epi64x(static_cast<long long>(kBarrett[1]), static_cast<long long>(kBarrett[0]));
  __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32s), p_mu, 0x10);
  q = _mm_clmulepi64_si128(_mm_and_si128(q, low32s), p_mu, 0x00);
  x1 = _mm_xor_si128(x1, q);
  return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(x1, 4)));
}
#endif

}  // namespace

uint32_t Crc32ByTables(const uint8_t* bytes, int length) {
  return UpdateByTables(0xFFFFFFFFu, bytes, static_cast<size_t>(length)) ^ 0xFFFFFFFFu;
}

#ifdef KALVET_CRC32_CLMUL
bool Crc32HasCarrylessMultiply() {
  return __builtin_cpu_supports("pclmul");
}

uint32_t Crc32ByCarrylessMultiply(const uint8_t* bytes, int length) {
  uint32_t crc = 0xFFFFFFFFu;
  auto left = static_cast<size_t>(length);
  if (left >= 64) {
    crc = UpdateByFolding(crc, bytes, left / 64);
    bytes += left / 64 * 64;
    left %= 64;
  }
  return UpdateByTables(crc, bytes, left) ^ 0xFFFFFFFFu;
}
#endif

uint32_t Crc32(const uint8_t* bytes, int length) {
#ifdef KALVET_CRC32_CLMUL
  if (length >= 64 && Crc32HasCarrylessMultiply()) return Crc32ByCarrylessMultiply(bytes, length);
#endif
  return Crc32ByTables(bytes, length);
}
