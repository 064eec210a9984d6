/*
 * Gathers output in the caller's buffer and ends the process when a write fails. Emit fills the
 * buffer piece by piece, and FlushOutput empties it through WriteWhole.
 */
#include "companion/base/output.h"

#include <cstring>

#include "companion/base/companion_report.h"
#include "platform/companion.h"
#include "platform/terminal.h"

void Emit(Output& out, const char* bytes, int length) {
  while (length > 0) {
    char* at = OutputSpace(out);
    // 10000 bytes go as 4096, 4096 and 1808; a length of 0 or less writes nothing.
    const int count = length < kOutputPieceCapacity ? length : kOutputPieceCapacity;
    memcpy(at, bytes, static_cast<size_t>(count));
    Commit(out, at + count);
    bytes += count;
    length -= count;
  }
}

void FlushOutput(Output& out) {
  const int length = out.buffered;
  out.buffered = 0;
  WriteWhole(out.buffer, length);
}

void WriteWhole(const char* bytes, int length) {
  const uint16_t result = WriteOutput(bytes, length);
  if (result == kOutputClosed) EndProcess(0);
  if (result != 0) Fail(Translate("standard output"), FileErrorText(result));
}
