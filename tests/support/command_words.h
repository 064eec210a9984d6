// Hands command words to the platform as the system hands them to a run, for the tests of what the
// program makes of them: on POSIX as argv, on Windows as a command line quoted so that it splits
// into the same words. The words are UTF-8; the words taken may lead into bytes kept here until the
// next call.
#pragma once

#include <string>
#include <vector>

#include "platform/words.h"

namespace kalvet_test {

// IntakeWords' result for these words, which it takes into taken.
bool TakeCommandWords(const std::vector<std::string>& words, CommandWords* taken);

}  // namespace kalvet_test
