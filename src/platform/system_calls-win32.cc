/*
 * Points the file layer's call table at Windows' own functions.
 */
#include "platform/system_calls-win32.h"

// Entries bind by position, so their order must follow the struct's members.
SystemCalls FileSystemCalls = {
    ::CreateFileW,      ::LockFileEx,
    ::GetFileType,      ::SetFileInformationByHandle,
    ::SetFilePointerEx, ::ReadFile,
    ::WriteFile,        ::FlushFileBuffers,
    ::CloseHandle,      ::GetFileInformationByHandle,
    ::DeleteFileW,
};
