// The CRC-32 of the journal: the common one of zip, PNG and Ethernet (reflected polynomial
// EDB88320h, starting from and ending with all bits inverted).
#pragma once

#include <cstdint>

// By the processor's carry-less multiply where it has one, by tables elsewhere: the same values.
uint32_t Crc32(const uint8_t* bytes, int length);

// By tables alone, on every processor.
uint32_t Crc32ByTables(const uint8_t* bytes, int length);

#if defined(__x86_64__) && defined(__GNUC__)
#define KALVET_CRC32_CLMUL 1
// True when this processor has PCLMULQDQ, which Crc32ByCarrylessMultiply needs.
bool Crc32HasCarrylessMultiply();
// By folding with PCLMULQDQ: only where Crc32HasCarrylessMultiply() is true.
uint32_t Crc32ByCarrylessMultiply(const uint8_t* bytes, int length);
#endif
