// The check places of the 03xx range: the companions' own checks of a file operation on the book,
// the book's facts when it is opened and each program's close. A companion tells a failure by the
// file's name rather than by the place, but each check has a place of its own all the same, in
// one table so that no two share one by mistake.
#pragma once

#include "services/check_places.h"

// The book's facts (its size, whether it is a regular file) after the open.
constexpr CheckPlace kCheckBookFacts = 0x0310;
// The close at the end of each program's run.
constexpr CheckPlace kCheckExportClose = 0x0320;
constexpr CheckPlace kCheckImportClose = 0x0330;
constexpr CheckPlace kCheckSyncClose = 0x0340;

static_assert(CheckPlacesApart(0x0300, {kCheckBookFacts, kCheckExportClose, kCheckImportClose,
                                        kCheckSyncClose}));
