// The keyboard as the program's questions read it.
#pragma once

#include <cstdint>

// The keys that answer a question besides the letters.
constexpr uint8_t kEnterKey = 13;
constexpr uint8_t kEscKey = 27;

// Waits for the next key byte; a break while no key is there ends the run by the break rule.
uint8_t ReadKeyByte();
