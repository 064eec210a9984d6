// What the console's control events do to a run: the break keys raise the break, and closing the
// console ends the run, but never in the middle of a record write.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/console_control-win32.h"
#include "platform/file.h"
#include "platform/system_calls-win32.h"
#include "platform/terminal.h"

namespace {

TEST(ConsoleControl, BreakKeysRaiseTheBreak) {
  for (const DWORD event : {DWORD{CTRL_C_EVENT}, DWORD{CTRL_BREAK_EVENT}}) {
    SCOPED_TRACE(event);
    ASSERT_FALSE(BreakRaised());
    EXPECT_EQ(WaitForSingleObject(BreakEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(OnConsoleControl(event));  // handled: Windows does not end the run itself
    EXPECT_TRUE(BreakRaised());
    EXPECT_EQ(WaitForSingleObject(BreakEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0));
    LowerBreak();
    EXPECT_FALSE(BreakRaised());
    EXPECT_EQ(WaitForSingleObject(BreakEvent(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  }
  EXPECT_FALSE(OnConsoleControl(99));  // an event of some later Windows: left to the next handler
  EXPECT_FALSE(BreakRaised());
}

// The file the death test's run writes; the run is a second process, so the name is fixed.
std::wstring BookPath() {
  wchar_t base[MAX_PATH];
  GetTempPathW(MAX_PATH, base);
  return std::wstring(base) + L"kalvet-closed-console.dat";
}

HANDLE write_started = nullptr;
SystemCalls real;

// A record write that takes its time, as on a slow disk.
BOOL WINAPI SlowWrite(HANDLE file, LPCVOID buffer, DWORD length, LPDWORD done, LPOVERLAPPED at) {
  SetEvent(write_started);
  Sleep(300);
  return real.WriteFile(file, buffer, length, done, at);
}

TEST(ConsoleControl, ClosingEndsTheRunAfterTheRecordWrite) {
  const std::wstring path = BookPath();
  const std::string record(1280, 'r');
  DeleteFileW(path.c_str());
  EXPECT_EXIT(
      {
        write_started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        real = FileSystemCalls;
        FileSystemCalls.WriteFile = SlowWrite;
        const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::thread writer([&] {
          WriteFileBytes(reinterpret_cast<FileHandle>(file), record.data(), 1280);
          Sleep(INFINITE);
        });
        WaitForSingleObject(write_started, INFINITE);
        OnConsoleControl(CTRL_CLOSE_EVENT);
      },
      ::testing::ExitedWithCode(static_cast<int>(0xC000013A)), "");
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char written[2000];
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(file, written, sizeof written, &got, nullptr));
  CloseHandle(file);
  DeleteFileW(path.c_str());
  EXPECT_EQ(std::string(written, got), record) << "the whole record is written";
}

}  // namespace
