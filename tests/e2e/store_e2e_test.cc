// End-to-end tests of the day book store: creating, listing, adding and deleting.
#include "pty_harness.h"
