// The CRC-32 of the journal: the common one of zip, PNG and Ethernet (reflected polynomial
// EDB88320h, starting from and ending with all bits inverted).
#pragma once

#include <cstdint>

// By the processor's carry-less multiply where it has one, by tables elsewhere: the same values.
uint32_t Crc32(const uint8_t* bytes, int length);

// By tables alone, on every processor.
uint32_t Crc32ByTables(const uint8_t* bytes, int length);
