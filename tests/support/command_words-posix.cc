#include "platform/words.h"
#include "support/command_words.h"

namespace kalvet_test {

bool TakeCommandWords(const std::vector<std::string>& words, CommandWords* taken) {
  // ASCII words are taken where they stand, so they stay here until the next call.
  static std::vector<std::string> kept;
  static std::vector<char*> argv;
  kept = words;
  argv = {const_cast<char*>("kalvet")};
  for (std::string& word : kept) argv.push_back(word.data());
  return IntakeWords(static_cast<int>(argv.size()), argv.data(), taken);
}

}  // namespace kalvet_test
