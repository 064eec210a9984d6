// Hands command words to the platform as the system hands them to a run, for the tests of what the
// program makes of them: on POSIX as argv, on Windows as a command line quoted so that it splits
// into the same words. The words are UTF-8; the platform may read them until the next call.
#pragma once

#include <string>
#include <vector>

namespace kalvet_test {

// IntakeWords' result for these words.
bool TakeCommandWords(const std::vector<std::string>& words);

}  // namespace kalvet_test
