// The day book as the companion commands open it.
#pragma once

#include "platform/file.h"
#include "store/day_book_file.h"

// Opens the book with the lock and makes sure that it is a day book: a regular file with room for
// all 366 records (a longer one is read as kalvet reads it, the bytes beyond left alone); facts
// tells what the file is. While another run holds a lock that excludes this one, it says so once
// on standard error and waits; the break key ends the wait, nothing done. Any fault ends the run
// with a message naming the file and kCompanionFailure; from here on, so does a failed file
// operation on it. never_repair is for a run that must never change the book or what lies beside
// it (an export): a change that a crash interrupted is then read as it was before.
DayBook OpenBook(const char* name, FileAccess access, FileLock lock, bool never_repair,
                 FileStatus* facts);
