// kalvet-sync: keeps the day book and a calendar folder (a vdir: one .ics file an event, as khal
// and vdirsyncer keep a calendar) in step, both ways, so that vdirsyncer can carry the notes to
// and from any CalDAV server.
//
// A run, in this order, so that one ended at any step (a signal, a power loss) and run again ends
// as an uninterrupted run would:
//  1. The book is opened under its exclusive lock, held to the end: no kalvet changes it between
//     the reading and the record of the sync.
//  2. The record of the last sync (sync_state.h), the folder's .ics files (each read whole, its
//     bytes hashed, read as iCalendar) and the book's 366 days are read. A file that the system
//     tells the same of as the record does (the same file, size and times of change, older than
//     the record) is not read: it is the record's. Nothing else in the folder is looked at; the
//     temporary files that an interrupted run left are removed.
//  3. The three-way merge (sync_merge.h) plans every change.
//  4. The book changes as one change, through its journal: all of the plan's days or none.
//  5. The folder: each new file written whole under a temporary name of its own; all of them
//     flushed by one flush of their file system (where the system has none, each file is
//     flushed itself); then each renamed to its own name, the files of deleted notes removed,
//     and the directory flushed. However many files, a few flushes in all, and no name ever
//     holds a part of a file.
//  6. The record of this sync, written whole the same way, then the directory flushed.
// A run cut short after 4 or 5 leaves the old record: the next run finds the notes that came into
// the book, and the files that were written, unpaired on both sides and the same note, and pairs
// them; the files already removed and the notes already deleted are gone on both sides, which
// ends their pairs. Nothing is doubled and nothing comes back. A lost or damaged record, or one
// made with another book, is a first sync: every note and every file is kept, and the notes on
// one side only go to the other.
//
// The files that it writes are its own: named by the note's identifier (as the export gives it)
// with ".ics", one calendar of one yearly event. It never rewrites a file: a note changed in the
// book is a note deleted and a note added (kalvet has no other change), so its old file goes and
// a new one comes; a note that came from the folder keeps its file, bytes and UID as the calendar
// wrote them. So a sync with nothing changed changes no file.
//
// A new file never takes the place of a file that another program put under its name since the
// folder was read: it takes the next number.
//
// Bounds, no heap: the book's 7,320 notes, 1 MiB a file; any number of .ics files in the folder,
// of which the merge keeps those that the record names and the notes of 12,680 others.
#pragma once

// Carries out the command line and ends the process: 0 when the book and the folder are in step
// (notes of a full day left out are told, and still 0), 1 when nothing could be synced (a fault of
// the book, the folder or a file, told on standard error), 2 for a wrong command line.
[[noreturn]] void RunSync(int argc, char** argv);
