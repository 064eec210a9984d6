// The CRC-32 of zip, PNG and Ethernet (reflected polynomial EDB88320h) by the processor's
// carry-less multiply (PCLMULQDQ on x86-64), for the store's CRC where the processor has it.
#pragma once

#include <cstddef>
#include <cstdint>

// True when this processor runs FoldCrc32Blocks; false on every processor it was not built for.
bool HasCarrylessMultiply();

// The CRC register (not inverted at either end) carried on over blocks of 64 bytes, at least one;
// only where HasCarrylessMultiply() is true.
uint32_t FoldCrc32Blocks(uint32_t crc, const uint8_t* bytes, size_t blocks);
