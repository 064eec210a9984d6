// The Windows API as the platform's Windows files include it. windows.h names two of its
// functions by macros (CreateFile, WriteConsole) that would rename the platform's own functions
// of those names; here they stay the program's, and the API is called by its wide names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef CreateFile
#undef WriteConsole
