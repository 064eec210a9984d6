// A Windows test's folder of its own under the temporary folder: made and entered before the test,
// left and removed after it, with the files that the test leaves there.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/windows-win32.h"

namespace kalvet_test {

struct ScratchFolder {
  std::wstring dir;
  wchar_t cwd[MAX_PATH];  // the current folder before, entered again after
};

// Named PREFIX-PROCESS-TICKS, so that runs side by side take each a folder of its own.
inline void EnterScratchFolder(ScratchFolder& folder, const wchar_t* prefix) {
  wchar_t base[MAX_PATH];
  ASSERT_GT(GetTempPathW(MAX_PATH, base), 0u);
  folder.dir = std::wstring(base) + prefix + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64());
  ASSERT_TRUE(CreateDirectoryW(folder.dir.c_str(), nullptr));
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, folder.cwd), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.dir.c_str()));
}

inline void LeaveScratchFolder(const ScratchFolder& folder,
                               std::initializer_list<const wchar_t*> files) {
  EXPECT_TRUE(SetCurrentDirectoryW(folder.cwd));
  for (const wchar_t* file : files) DeleteFileW((folder.dir + L"\\" + file).c_str());
  RemoveDirectoryW(folder.dir.c_str());
}

}  // namespace kalvet_test
