// The day book as the companion commands open it.
#pragma once

#include "platform/file.h"
#include "store/day_book_file.h"

// What a run does with the book, which tells how it is opened:
enum class BookUse {
  // reads it, under the shared lock; a change that a crash interrupted is repaired first, as
  // kalvet's own reads repair it
  kRead,
  // changes it, under the exclusive lock
  kChange,
  // reads it and never changes it or what lies beside it: a change that a crash interrupted is
  // read as it was before
  kExport,
};

// Opens the book for the use, with its lock, and makes sure that it is a day book: a regular file
// with room for all 366 records (a longer one is read as kalvet reads it, the bytes beyond left
// alone); facts tells what the file is. While another run holds a lock that excludes this one, it
// says so once on standard error and waits; the break key ends the wait, nothing done. Any fault
// ends the run with a message naming the file and kCompanionFailure; from here on, so does a
// failed file operation on it.
DayBook OpenBook(const char* name, BookUse use, FileStatus* facts);
