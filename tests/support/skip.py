"""How a test script of the suite ends: a failure, or a skip where it cannot run here.

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
    from skip import fail, skip

skip says that the test is skipped, and why, and ends the script with status 77, which CTest
counts as a skip (SKIP_RETURN_CODE). Under tools/check (KALVET_NO_SKIP set and not 0) there is no
green run that skipped: it fails the test with the same reason instead, as KALVET_SKIP() does in
the C++ tests (skip.h).
"""

import os
import sys

SKIP = 77


def fail(message):
    print("FAIL: " + message)
    sys.exit(1)


def skip(message):
    if os.environ.get("KALVET_NO_SKIP", "") not in ("", "0"):
        fail("cannot run, and KALVET_NO_SKIP makes that a failure: " + message)
    print("SKIPPED: " + message)
    sys.exit(SKIP)
