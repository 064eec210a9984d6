// kalvet-import: adds the notes of a CSV text, in kalvet-export's columns, to the day book in the
// current directory, each as kalvet's add command would add it, all of them or none.
#pragma once

// Carries out the command line and ends the process: 0 when every note was added and is on the
// disk, 1 when nothing was added (a fault of the input or the book), 2 for a wrong command line.
[[noreturn]] void RunImport(int argc, char** argv);
