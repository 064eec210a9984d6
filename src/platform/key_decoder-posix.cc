#include "platform/key_decoder-posix.h"

#include "platform/charset-posix.h"
#include "platform/terminal.h"

namespace {

constexpr int kEsc = 0x1B;

// Decoded CP932 bytes waiting to be delivered, and one raw byte read too far.
unsigned char pending[16];
int pending_start = 0;
int pending_end = 0;
int pushed_back = -1;

RawByteReader reader = nullptr;

void Queue(unsigned char byte) {
  if (pending_end < static_cast<int>(sizeof pending)) pending[pending_end++] = byte;
}

int ReadByte(int timeout_ms, bool watch_break) {
  if (pushed_back >= 0) {
    const int byte = pushed_back;
    pushed_back = -1;
    return byte;
  }
  return reader(timeout_ms, watch_break);
}

// The key code of a CSI or SS3 sequence by its final byte and first parameter.
unsigned char KeyCodeOf(int final_byte, int parameter) {
  switch (final_byte) {
    case 'A':
      return kKeyUp;
    case 'B':
      return kKeyDown;
    case 'C':
      return kKeyRight;
    case 'D':
      return kKeyLeft;
    case 'H':
      return kKeyHome;
    case 'F':
      return kKeyEnd;
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<unsigned char>(kKeyF1 + final_byte - 'P');  // f1 to f4
    case '~':
      switch (parameter) {
        case 1:
        case 7:
          return kKeyHome;
        case 2:
          return kKeyInsert;
        case 3:
          return kKeyDelete;
        case 4:
        case 8:
          return kKeyEnd;
        case 5:
          return kKeyPageUp;
        case 6:
          return kKeyPageDown;
        default:
          // f1 to f14 as VT220 numbers them, gaps included: 11 to 24.
          if (parameter >= 11 && parameter <= 24) {
            return static_cast<unsigned char>(kKeyF1 + parameter - 11);
          }
          return kKeyUnknown;
      }
    default:
      return kKeyUnknown;
  }
}

// After Esc and its introducer: the rest of a CSI or SS3 sequence, consumed whole. Queues the
// key code.
void ReadSequence(int introducer) {
  int parameter = 0;
  bool first_number = true;
  for (;;) {
    const int byte = ReadByte(kSequenceMilliseconds, false);
    if (byte < 0) {
      Queue(kKeyUnknown);
      return;
    }
    if (introducer == 'O') {
      Queue(KeyCodeOf(byte, 0));
      return;
    }
    if (byte >= '0' && byte <= '9') {
      if (first_number && parameter < 1000) parameter = parameter * 10 + (byte - '0');
    } else if (byte == ';') {
      first_number = false;
    } else if (byte >= 0x40 && byte <= 0x7E) {
      // The Linux console's f1 to f5: Esc [ [ A to E.
      if (byte == '[' && parameter == 0) {
        const int key = ReadByte(kSequenceMilliseconds, false);
        Queue(key >= 'A' && key <= 'E' ? static_cast<unsigned char>(kKeyF1 + key - 'A')
                                       : static_cast<unsigned char>(kKeyUnknown));
        return;
      }
      Queue(KeyCodeOf(byte, parameter));
      return;
    } else if (byte < 0x20 || byte > 0x3F) {
      // Not part of a sequence after all: the key stands for itself.
      pushed_back = byte;
      Queue(kKeyUnknown);
      return;
    }
  }
}

// A character typed in the terminal's character set, first byte given; queues its CP932 bytes.
// Bytes that form no character that CP932 has are dropped.
void ReadCharacter(int first) {
  char in[8];
  size_t length = 0;
  in[length++] = static_cast<char>(first);
  for (;;) {
    char out[16];
    const long got = TerminalToCp932(in, length, out, sizeof out);
    if (got >= 0) {
      for (long i = 0; i < got; ++i) Queue(static_cast<unsigned char>(out[i]));
      return;
    }
    if (got == -1 || length == sizeof in) return;
    const int next = ReadByte(kSequenceMilliseconds, false);
    if (next < 0) return;
    in[length++] = static_cast<char>(next);
  }
}

}  // namespace

int NextKeyByte(RawByteReader read) {
  reader = read;
  for (;;) {
    if (pending_start < pending_end) return pending[pending_start++];
    pending_start = pending_end = 0;
    const int byte = ReadByte(-1, true);
    if (byte == kBreakWhileWaiting) return kBreakWhileWaiting;
    if (byte == kEndOfInput) return kEsc;
    if (byte == kEsc) {
      const int next = ReadByte(kSequenceMilliseconds, false);
      if (next == '[' || next == 'O') {
        ReadSequence(next);
        return 0;
      }
      if (next >= 0) pushed_back = next;
      return kEsc;
    }
    if (byte < 0x80 || TerminalIsCp932()) return byte;
    ReadCharacter(byte);
  }
}

void ForgetKeyBytes() {
  pending_start = pending_end = 0;
  pushed_back = -1;
}
