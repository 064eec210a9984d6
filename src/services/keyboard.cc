/*
 * Returns the key's byte, applying the break rule first if interrupted.
 */
#include "services/keyboard.h"

#include "platform/terminal.h"
#include "services/run_end.h"

uint8_t ReadKeyByte() {
  const int key = WaitKeyByte();
  if (key == kBreakWhileWaiting) ApplyBreakRule();
  return static_cast<uint8_t>(key);
}
