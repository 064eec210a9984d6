// The check places of the 02xx range, shown as the second group of the runtime error location: the
// day book's steps, and those of kalvet's own commands around it, in one table so that no two
// steps share a place by mistake. Each is a program location that a user may have written down.
#pragma once

#include "services/check_places.h"

// The create command's steps up to the first record: the open, the lock, the removal of an old
// journal and the truncation. Each has its own name; they share one location, the one that every
// failure among them has always shown.
constexpr CheckPlace kCheckCreateOpen = 0x0210;
constexpr CheckPlace kCheckCreateLock = 0x0210;
constexpr CheckPlace kCheckCreateJournal = 0x0210;
constexpr CheckPlace kCheckCreateTruncate = 0x0210;
constexpr CheckPlace kCheckCreatePosition = 0x0214;
constexpr CheckPlace kCheckCreateWrite = 0x0218;
constexpr CheckPlace kCheckCreateFlush = 0x021C;
constexpr CheckPlace kCheckCreateDirectory = 0x0224;
constexpr CheckPlace kCheckCreateReplace = 0x0228;
// A day's record read.
constexpr CheckPlace kCheckReadPosition = 0x0230;
constexpr CheckPlace kCheckRead = 0x0234;
// A change written.
constexpr CheckPlace kCheckWritePosition = 0x0240;
constexpr CheckPlace kCheckWrite = 0x0244;
constexpr CheckPlace kCheckWriteFlush = 0x0248;
// kalvet's commands: the close at the end of a command and before the full-day report, a line of
// the list, the delete's question.
constexpr CheckPlace kCheckClose = 0x0250;
constexpr CheckPlace kCheckCloseFullDay = 0x0254;
constexpr CheckPlace kCheckEntryLine = 0x0260;
constexpr CheckPlace kCheckDeleteQuestion = 0x0270;
// A journal beside the book that a run which will change it may not read.
constexpr CheckPlace kCheckJournalUnreadable = 0x0280;
// A hot journal rolled back.
constexpr CheckPlace kCheckRepairWrite = 0x0290;
constexpr CheckPlace kCheckRepairFlush = 0x0294;
constexpr CheckPlace kCheckRepairRemove = 0x0298;
constexpr CheckPlace kCheckRepairRemoveFlush = 0x029C;

static_assert(CheckPlacesApart(
    0x0200,
    {kCheckCreateOpen,      kCheckCreatePosition, kCheckCreateWrite,    kCheckCreateFlush,
     kCheckCreateDirectory, kCheckCreateReplace,  kCheckReadPosition,   kCheckRead,
     kCheckWritePosition,   kCheckWrite,          kCheckWriteFlush,     kCheckClose,
     kCheckCloseFullDay,    kCheckEntryLine,      kCheckDeleteQuestion, kCheckJournalUnreadable,
     kCheckRepairWrite,     kCheckRepairFlush,    kCheckRepairRemove,   kCheckRepairRemoveFlush}));
