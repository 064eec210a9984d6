#include "companion/base/output.h"

#include <cstring>

#include "companion/base/companion_report.h"
#include "platform/companion.h"
#include "platform/terminal.h"

namespace {

constexpr int kBufferCapacity = 64 * 1024;
char buffer[kBufferCapacity + kOutputPieceCapacity];
int buffered = 0;

}  // namespace

char* OutputSpace() {
  if (buffered >= kBufferCapacity) FlushOutput();
  return buffer + buffered;
}

void Commit(const char* end) {
  buffered = static_cast<int>(end - buffer);
}

void Emit(const char* bytes, int length) {
  while (length > 0) {
    char* at = OutputSpace();
    const int count = length < kOutputPieceCapacity ? length : kOutputPieceCapacity;
    memcpy(at, bytes, static_cast<size_t>(count));
    Commit(at + count);
    bytes += count;
    length -= count;
  }
}

void FlushOutput() {
  const uint16_t result = WriteOutput(buffer, buffered);
  buffered = 0;
  if (result == kOutputClosed) EndProcess(0);
  if (result != 0) Fail(Translate("standard output"), FileErrorText(result));
}
