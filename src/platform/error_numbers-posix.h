// The error numbers of failing system calls, by the file layer's one table, for the parts of the
// platform outside it.
#pragma once

#include <cstdint>

// The error number for errno error, met while reading (the number of a read fault), writing (a
// write fault), or neither.
enum class FileTransfer { kNone, kRead, kWrite };
uint16_t FileErrorNumber(int error, FileTransfer transfer);
