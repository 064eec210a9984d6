// The CRC-32 of the journal: the common one of zip, PNG and Ethernet (reflected polynomial
// EDB88320h, starting from and ending with all bits inverted).
#pragma once

#include <cstdint>

uint32_t Crc32(const uint8_t* bytes, int length);
