// Finding the first of a few given bytes in a run of text, sixteen bytes at a time where the
// processor has SSE2 (every x86-64 one), a byte at a time elsewhere.
#pragma once

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// The first byte from `from`, before `end`, that is a, b or c; `end` when none. Bytes past `end`,
// up to `readable`, may be read (and are ignored): a run inside a larger text reads on into it.
[[gnu::always_inline]] inline const char* FirstOfThreeBytes(const char* from, const char* end,
                                                            const char* readable, char a, char b,
                                                            char c) {
#if defined(__SSE2__)
  const __m128i first = _mm_set1_epi8(a);
  const __m128i second = _mm_set1_epi8(b);
  const __m128i third = _mm_set1_epi8(c);
  while (from < end && readable - from >= 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, first), _mm_cmpeq_epi8(chunk, second)),
                     _mm_cmpeq_epi8(chunk, third))));
    if (mask != 0) {
      const char* found = from + __builtin_ctz(mask);
      return found < end ? found : end;
    }
    from += 16;
  }
  if (from >= end) return end;
#else
  (void)readable;
#endif
  while (from < end && *from != a && *from != b && *from != c) ++from;
  return from;
}

// The same for two bytes.
[[gnu::always_inline]] inline const char* FirstOfTwoBytes(const char* from, const char* end,
                                                          const char* readable, char a, char b) {
  return FirstOfThreeBytes(from, end, readable, a, b, b);
}
