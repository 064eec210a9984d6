// kalvet-import: adds the notes of CSV, JSON, iCalendar and vCard texts (kalvet-export's, a
// calendar's, an address book's) to a day book, each as kalvet's add command would add it, all
// of them or none.
#pragma once

// Carries out the command line and ends the process: 0 when every note was added and is on the
// disk, 1 when nothing was added (a fault of the input or the book), 2 for a wrong command line.
[[noreturn]] void RunImport(int argc, char** argv);
