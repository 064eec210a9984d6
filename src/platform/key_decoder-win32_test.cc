// Console key events as the key bytes that the program reads: the same bytes as a POSIX terminal
// gives for the same keys.
#include "platform/key_decoder-win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal.h"

namespace {

// The parts of a key event that the cases vary. Cases fill it by position, so a new field belongs
// at the end; the defaults make one press with no modifier.
struct Key {
  WORD virtual_key;
  wchar_t character;
  DWORD state = 0;
  bool down = true;
  WORD repeat = 1;
};

// Decodes one event and returns its bytes as ints, so that they compare directly with the key
// codes. The buffer is fixed at 32 bytes whatever capacity says, so capacity must not exceed 32.
std::vector<int> BytesOf(const Key& key, int capacity = 32) {
  // Zeroed first, so the scan code, which no case sets, is 0 throughout.
  KEY_EVENT_RECORD event = {};
  event.bKeyDown = key.down;
  event.wRepeatCount = key.repeat;
  event.wVirtualKeyCode = key.virtual_key;
  event.uChar.UnicodeChar = key.character;
  event.dwControlKeyState = key.state;
  unsigned char out[32];
  const int count = KeyBytesOf(event, out, capacity);
  // Only the first count bytes were written; a key that gives nothing yields an empty vector.
  return std::vector<int>(out, out + count);
}

// A key with a character expects its CP932 bytes, one or two; a key without one expects 0 and a
// code. f5 is 0x3B + 4 = 0x3F and f14 is 0x3B + 13 = 0x48, while f15 falls to kKeyUnknown. Alt-n
// carries the character n yet must not give it, whereas AltGr, seen as right Alt with left Ctrl,
// must give its character. A release counts only when it is that of Alt with a composed character.
TEST(KeyDecoder, KeysAsTheProgramReadsThem) {
  const struct {
    const char* what;
    Key key;
    std::vector<int> bytes;
  } cases[] = {
      {"y", {'Y', L'y'}, {'y'}},
      {"Shift-Y", {'Y', L'Y', SHIFT_PRESSED}, {'Y'}},
      {"n", {'N', L'n'}, {'n'}},
      {"Enter", {VK_RETURN, L'\r'}, {13}},
      {"keypad Enter", {VK_RETURN, L'\r', ENHANCED_KEY}, {13}},
      {"Esc", {VK_ESCAPE, 27}, {27}},
      {"Esc from a console that gives no character for it", {VK_ESCAPE, 0}, {27}},
      {"Enter from a console that gives no character for it", {VK_RETURN, 0}, {13}},
      {"Ctrl-Y", {'Y', 0x19, LEFT_CTRL_PRESSED}, {0x19}},
      {"a release", {'Y', L'y', 0, false}, {}},
      {"Shift alone", {VK_SHIFT, 0, SHIFT_PRESSED}, {}},
      {"Ctrl alone", {VK_CONTROL, 0, LEFT_CTRL_PRESSED}, {}},
      {"Alt alone", {VK_MENU, 0, LEFT_ALT_PRESSED}, {}},
      {"Caps Lock", {VK_CAPITAL, 0}, {}},
      {"the input method's own key", {VK_PROCESSKEY, 0}, {}},
      {"Ctrl-2, which types NUL", {'2', 0, LEFT_CTRL_PRESSED}, {}},
      {"up", {VK_UP, 0, ENHANCED_KEY}, {0, kKeyUp}},
      {"down", {VK_DOWN, 0, ENHANCED_KEY}, {0, kKeyDown}},
      {"left", {VK_LEFT, 0, ENHANCED_KEY}, {0, kKeyLeft}},
      {"Ctrl-right: the modifier is dropped",
       {VK_RIGHT, 0, ENHANCED_KEY | LEFT_CTRL_PRESSED},
       {0, kKeyRight}},
      {"keypad Home without Num Lock", {VK_HOME, 0}, {0, kKeyHome}},
      {"End", {VK_END, 0, ENHANCED_KEY}, {0, kKeyEnd}},
      {"Page Up", {VK_PRIOR, 0, ENHANCED_KEY}, {0, kKeyPageUp}},
      {"Page Down", {VK_NEXT, 0, ENHANCED_KEY}, {0, kKeyPageDown}},
      {"Insert", {VK_INSERT, 0, ENHANCED_KEY}, {0, kKeyInsert}},
      {"Delete", {VK_DELETE, 0, ENHANCED_KEY}, {0, kKeyDelete}},
      {"keypad 5 without Num Lock", {VK_CLEAR, 0}, {0, kKeyUnknown}},
      {"f1", {VK_F1, 0}, {0, kKeyF1}},
      {"f5", {VK_F5, 0}, {0, kKeyF1 + 4}},
      {"Shift-f10", {VK_F10, 0, SHIFT_PRESSED}, {0, kKeyF1 + 9}},
      {"f14", {VK_F14, 0}, {0, kKeyF1 + 13}},
      {"f15", {VK_F15, 0}, {0, kKeyUnknown}},
      {"Alt-n types nothing", {'N', L'n', LEFT_ALT_PRESSED}, {0, kKeyUnknown}},
      {"AltGr-q types @", {'Q', L'@', RIGHT_ALT_PRESSED | LEFT_CTRL_PRESSED}, {'@'}},
      {"input-method text: ha", {VK_PACKET, L'\u30CF'}, {0x83, 0x6E}},
      {"half-width katakana", {0, L'\uFF76'}, {0xB6}},
      {"no CP932 form", {0, L'\u00E9'}, {}},
      {"a surrogate half", {0, static_cast<wchar_t>(0xD83D)}, {}},
      {"composed with Alt and the keypad, on the release of Alt",
       {VK_MENU, L'\u30A2', 0, false},
       {0x83, 0x41}},
      {"a held key", {'X', L'x', 0, true, 3}, {'x', 'x', 'x'}},
      {"a held cursor key", {VK_DOWN, 0, ENHANCED_KEY, true, 2}, {0, kKeyDown, 0, kKeyDown}},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a failure, and the label tells
  // which one failed.
  for (const auto& c : cases) EXPECT_EQ(BytesOf(c.key), c.bytes) << c.what;
}

// Room for 5 bytes holds two cursor presses of 2 bytes and leaves the fifth unused; room for 3
// holds one double-byte character, never the lead byte 0x83 of a second.
TEST(KeyDecoder, OnlyWholePressesFit) {
  EXPECT_EQ(BytesOf({'X', L'x', 0, true, 100}, 4), (std::vector<int>{'x', 'x', 'x', 'x'}));
  EXPECT_EQ(BytesOf({VK_UP, 0, 0, true, 3}, 5), (std::vector<int>{0, kKeyUp, 0, kKeyUp}));
  EXPECT_EQ(BytesOf({0, L'\u30CF', 0, true, 2}, 3), (std::vector<int>{0x83, 0x6E}));
}

// No key that types nothing gives a byte after its 0 that would answer a question.
TEST(KeyDecoder, NoKeyCodeAnswersAQuestion) {
  for (int virtual_key = 1; virtual_key < 256; ++virtual_key) {
    for (const DWORD state : {DWORD{0}, DWORD{SHIFT_PRESSED}, DWORD{LEFT_CTRL_PRESSED}}) {
      // The character is 0 for every key here, so whatever comes back was derived from the virtual
      // key and the modifier alone.
      const std::vector<int> bytes = BytesOf({static_cast<WORD>(virtual_key), 0, state});
      if (bytes.size() < 2) continue;  // nothing, or the character of Esc, Enter, Tab, Back
      ASSERT_EQ(bytes.size(), 2u) << virtual_key;
      EXPECT_EQ(bytes[0], 0) << virtual_key;
      // The escape \x1b ends before N because N is no hexadecimal digit; a letter from A to F
      // there would be read as part of it.
      EXPECT_EQ(std::string("\r\x1bNYny").find(static_cast<char>(bytes[1])), std::string::npos)
          << virtual_key;
    }
  }
}

}  // namespace
