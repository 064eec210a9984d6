// The error numbers of failing system calls, the original machine's, by one table for the data
// file and the companion commands' streams.
#pragma once

#include <cstdint>

#include "platform/error_numbers.h"

// The error number for errno error, met while reading (the number of a read fault), writing (a
// write fault), or neither.
uint16_t ErrorNumberFor(int error, Transfer transfer);
