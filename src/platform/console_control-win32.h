// What the console's control handler shares with the file layer: the break key as an event that a
// wait can end on. (The hold that keeps the closing of the console from cutting a record write is
// HoldEndingSignals.)
#pragma once

#include "platform/windows-win32.h"

// What the console asks of the run, installed by StartPlatform: Ctrl-C and Ctrl-Break raise the
// break; the closing of the console, a logoff or a shutdown end the run at once with the status
// that Windows gives such an end, the user's input mode back and any record write under way
// completed first.
BOOL WINAPI OnConsoleControl(DWORD event);

// Raises the break flag and sets the break event: what Ctrl-C and Ctrl-Break do.
void RaiseBreak();

// Set while the break flag is raised; a wait that the break key must end waits on it too.
HANDLE BreakEvent();
