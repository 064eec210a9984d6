// The seam between the file layer and Windows. The file layer makes every data-file call through
// this table, so that a test can make any one of them fail without a broken disk. Each entry
// behaves as the function it names: FALSE (or INVALID_HANDLE_VALUE) and the last error on failure.
#pragma once

#include "platform/windows-win32.h"

struct SystemCalls {
  HANDLE(WINAPI* CreateFileW)
  (LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition,
   DWORD flags, HANDLE template_file);
  BOOL(WINAPI* LockFileEx)
  (HANDLE file, DWORD flags, DWORD reserved, DWORD length_low, DWORD length_high,
   LPOVERLAPPED overlapped);
  DWORD(WINAPI* GetFileType)(HANDLE file);
  BOOL(WINAPI* SetFileInformationByHandle)
  (HANDLE file, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID information, DWORD size);
  BOOL(WINAPI* SetFilePointerEx)
  (HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER position, DWORD method);
  BOOL(WINAPI* ReadFile)
  (HANDLE file, LPVOID buffer, DWORD length, LPDWORD transferred, LPOVERLAPPED overlapped);
  BOOL(WINAPI* WriteFile)
  (HANDLE file, LPCVOID buffer, DWORD length, LPDWORD transferred, LPOVERLAPPED overlapped);
  BOOL(WINAPI* FlushFileBuffers)(HANDLE file);
  BOOL(WINAPI* CloseHandle)(HANDLE file);
  BOOL(WINAPI* GetFileInformationByHandle)
  (HANDLE file, LPBY_HANDLE_FILE_INFORMATION information);
  BOOL(WINAPI* DeleteFileW)(LPCWSTR name);
  // A file put in another's place in one step. A table that leaves it out has the system's own.
  BOOL(WINAPI* MoveFileExW)(LPCWSTR from, LPCWSTR to, DWORD flags) = ::MoveFileExW;
};

// The process's one table, which a test changes entry by entry: the state of the seam itself.
extern SystemCalls FileSystemCalls;
