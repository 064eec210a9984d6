// The Windows API as the platform's Windows files include it. The program's own functions bear
// no name of the API's, so none of windows.h's macros (CreateFile for CreateFileW, ...) can rename
// one; the API is called by its wide names.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// A handle that stands for something: the standard handles of a process started without them are
// null or INVALID_HANDLE_VALUE.
inline bool Usable(HANDLE handle) {
  return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

// Writes all the bytes, continuing partial writes: NO_ERROR, or the error code of the write that
// failed; a write that takes nothing counts as a full disk.
inline DWORD WriteAll(HANDLE handle, const char* bytes, DWORD length) {
  while (length > 0) {
    DWORD put = 0;
    if (!::WriteFile(handle, bytes, length, &put, nullptr)) return GetLastError();
    if (put == 0) return ERROR_DISK_FULL;
    bytes += put;
    length -= put;
  }
  return NO_ERROR;
}
