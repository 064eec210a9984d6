// The run from start to end.
#pragma once

// Carries out the command of argv and ends the process.
[[noreturn]] void RunKalvet(int argc, char** argv);
