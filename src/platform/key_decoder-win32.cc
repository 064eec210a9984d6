#include "platform/key_decoder-win32.h"

#include "platform/charset-win32.h"
#include "platform/terminal.h"

namespace {

// The key code of a key that types no character, or 0 for a key that the program never sees
// (Shift, Ctrl, Alt, the lock keys, the Windows and menu keys, the input method's own keys).
unsigned char KeyCodeOf(WORD virtual_key) {
  if (virtual_key >= VK_F1 && virtual_key <= VK_F14) {
    return static_cast<unsigned char>(kKeyF1 + (virtual_key - VK_F1));  // as a VT220 numbers them
  }
  if (virtual_key >= VK_F15 && virtual_key <= VK_F24) return kKeyUnknown;
  switch (virtual_key) {
    case VK_HOME:
      return kKeyHome;
    case VK_UP:
      return kKeyUp;
    case VK_PRIOR:
      return kKeyPageUp;
    case VK_LEFT:
      return kKeyLeft;
    case VK_RIGHT:
      return kKeyRight;
    case VK_END:
      return kKeyEnd;
    case VK_DOWN:
      return kKeyDown;
    case VK_NEXT:
      return kKeyPageDown;
    case VK_INSERT:
      return kKeyInsert;
    case VK_DELETE:
      return kKeyDelete;
    case VK_CLEAR:  // the keypad's 5 without Num Lock
      return kKeyUnknown;
    default:
      return 0;
  }
}

// The character of a key that types one, also from a console that leaves it out of the event
// (wine's gives Esc as its key alone).
wchar_t CharacterOf(const KEY_EVENT_RECORD& event) {
  if (event.uChar.UnicodeChar != 0) return event.uChar.UnicodeChar;
  switch (event.wVirtualKeyCode) {
    case VK_ESCAPE:
      return 27;
    case VK_RETURN:
      return 13;
    case VK_TAB:
      return 9;
    case VK_BACK:
      return 8;
    default:
      return 0;
  }
}

// The bytes of one press; returns how many.
int PressBytes(const KEY_EVENT_RECORD& event, unsigned char* press) {
  const wchar_t character = CharacterOf(event);
  const DWORD state = event.dwControlKeyState;
  const bool alt = (state & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)) != 0;
  const bool ctrl = (state & (LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED)) != 0;
  if (character == 0) {
    const unsigned char code = KeyCodeOf(event.wVirtualKeyCode);
    if (code == 0) return 0;
    press[0] = 0;
    press[1] = code;
    return 2;
  }
  // Alt and a key types nothing, as a console program reads it; Ctrl and Alt together are AltGr,
  // which types the key's third character.
  if (alt && !ctrl && event.bKeyDown) {
    press[0] = 0;
    press[1] = kKeyUnknown;
    return 2;
  }
  if (character < 0x80) {
    press[0] = static_cast<unsigned char>(character);
    return 1;
  }
  char bytes[2];
  const long length = WideToCp932(&character, 1, bytes, sizeof bytes);
  for (long i = 0; i < length; ++i) press[i] = static_cast<unsigned char>(bytes[i]);
  return length < 0 ? 0 : static_cast<int>(length);
}

}  // namespace

int KeyBytesOf(const KEY_EVENT_RECORD& event, unsigned char* out, int capacity) {
  // A character composed with Alt and the keypad's digits comes with the release of Alt.
  const bool composed =
      !event.bKeyDown && event.wVirtualKeyCode == VK_MENU && event.uChar.UnicodeChar != 0;
  if (!event.bKeyDown && !composed) return 0;
  unsigned char press[2];
  const int size = PressBytes(event, press);
  if (size == 0) return 0;
  const int presses = event.wRepeatCount > 1 ? event.wRepeatCount : 1;
  int written = 0;
  for (int n = 0; n < presses && written + size <= capacity; ++n) {
    for (int i = 0; i < size; ++i) out[written++] = press[i];
  }
  return written;
}
