// kalvet-export: every note of a day book, or of some of its days, on standard output as text
// lines, CSV or iCalendar.
#pragma once

// Carries out the command line and ends the process: 0 when all was written, 1 when the book or
// the output failed, 2 for a wrong command line.
[[noreturn]] void RunExport(int argc, char** argv);
