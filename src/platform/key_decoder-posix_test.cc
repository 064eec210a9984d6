#include "platform/key_decoder-posix.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/terminal.h"

namespace {

// The keyboard as a script: the bytes typed, with kNoByte where the typist pauses longer than a
// sequence may; after the script, the end of input.
std::string script;
size_t next_byte = 0;

int ScriptedByte(int, bool) {
  if (next_byte >= script.size()) return kEndOfInput;
  const auto byte = static_cast<unsigned char>(script[next_byte++]);
  return byte == 0xFF ? kNoByte : byte;  // FFh stands for a pause; it is never typed in UTF-8
}

// The key bytes that the typed bytes give; a final # marks their end.
std::vector<int> KeysOf(const std::string& typed) {
  script = typed + "#";
  next_byte = 0;
  ForgetKeyBytes();
  std::vector<int> keys;
  for (int key; (key = NextKeyByte(ScriptedByte)) != '#';) keys.push_back(key);
  return keys;
}

TEST(KeyDecoder, SpecialKeysGiveZeroAndAKeyCode) {
  const struct {
    const char* typed;
    std::vector<int> keys;
  } cases[] = {
      {"y", {'y'}},
      {"\r", {13}},
      {"\x1b\xff", {27}},    // a lone Esc
      {"\x1bn", {27, 'n'}},  // Alt-n: Esc, then the key
      {"\x1b[A", {0, kKeyUp}},
      {"\x1b[B", {0, kKeyDown}},
      {"\x1b[C", {0, kKeyRight}},
      {"\x1b[D", {0, kKeyLeft}},
      {"\x1bOH", {0, kKeyHome}},
      {"\x1b[4~", {0, kKeyEnd}},
      {"\x1b[5~", {0, kKeyPageUp}},
      {"\x1b[6~", {0, kKeyPageDown}},
      {"\x1b[2~", {0, kKeyInsert}},
      {"\x1b[3~", {0, kKeyDelete}},
      {"\x1bOP", {0, kKeyF1}},
      {"\x1b[15~", {0, kKeyF1 + 4}},
      {"\x1b[24~", {0, kKeyF1 + 13}},
      {"\x1b[[A", {0, kKeyF1}},       // the Linux console's f1
      {"\x1b[1;5C", {0, kKeyRight}},  // Ctrl-right: the modifier is dropped
      {"\x1b[99~", {0, kKeyUnknown}},
      {"\x1b[\xff", {0, kKeyUnknown}},     // a sequence cut short
      {"\x1b[1\r", {0, kKeyUnknown, 13}},  // not a sequence: Enter stands for itself
      {"\x1b[Ay", {0, kKeyUp, 'y'}},
      {"\xe3\x83\x8f", {0x83, 0x6E}},  // ハ as its CP932 bytes
      {"\xf0\x9f\x98\x80y", {'y'}},    // no CP932 form: dropped
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeysOf(c.typed), c.keys) << c.typed;
  }
}

TEST(KeyDecoder, EndOfInputAndForgottenBytes) {
  script = "";
  next_byte = 0;
  EXPECT_EQ(NextKeyByte(ScriptedByte), 27);  // end of input declines
  // The second byte of ハ is waiting; forgetting drops it.
  script = "\xe3\x83\x8fq";
  next_byte = 0;
  EXPECT_EQ(NextKeyByte(ScriptedByte), 0x83);
  ForgetKeyBytes();
  EXPECT_EQ(NextKeyByte(ScriptedByte), 'q');
}

}  // namespace
