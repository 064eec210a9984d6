// The error numbers of failing system calls, which each system maps from its own codes (the
// table in file.h): what the failing call was doing, for the numbers that depend on it.
#pragma once

enum class Transfer { kNone, kRead, kWrite };
