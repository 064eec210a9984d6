#include "platform/carryless_crc32.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <cpuid.h>
#include <immintrin.h>

namespace {

// The bits are reflected, as in the tables: bit 0 of a byte is the highest power of x. Four
// 128-bit lanes are carried along; each step multiplies the two halves of a lane by constants
// that move them 512 bits on modulo P (k1, k2) and adds the next 64 bytes. At the end the lanes
// are folded into one by the constants of a 128-bit move (k3, k4), that one into 64 bits (k4)
// and 32 (k5), and a Barrett reduction by P (with mu, x^64 divided by P) leaves the register.
// Each constant is a power of x modulo P, reflected and shifted as the multiply needs it.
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

}  // namespace

namespace {

// The processor's answer once asked: 0 not yet, 1 no, 2 yes. A variable of the file, not a static
// of the function: the guard of that would link the C++ runtime into every program, whose
// loading costs more than a million instructions a run.
uint8_t carryless_answer = 0;

}  // namespace

// Speed: asked of the processor itself at the first checksum, where __builtin_cpu_supports would
// have the C runtime learn the processor at the start of every run: about 600 instructions (0.45%
// of a list) for each run that makes no checksum, most of them. The answer is kept, as a cpuid in
// a virtual machine is a trip to the hypervisor.
bool HasCarrylessMultiply() {
  if (carryless_answer == 0) {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    const bool has = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_PCLMUL) != 0;
    carryless_answer = has ? 2 : 1;
  }
  return carryless_answer == 2;
}

__attribute__((target("pclmul,sse2"))) uint32_t FoldCrc32Blocks(uint32_t crc, const uint8_t* bytes,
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

  // 128 bits to 64: the low half by k4 added to the high half.
  const __m128i low32s = _mm_setr_epi32(-1, 0, -1, 0);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
  // 64 bits to 32 and the rest: the low 32 bits by k5.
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

#else

bool HasCarrylessMultiply() {
  return false;
}

uint32_t FoldCrc32Blocks(uint32_t crc, const uint8_t*, size_t) {
  return crc;
}

#endif
