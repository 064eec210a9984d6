// Standard output of the companion commands, through one buffer: it is written in few large
// writes, and a failure of any of them ends the run. The run holds the buffer (in static storage:
// it is large) and hands it to what writes.
#pragma once

// Room for the largest piece a caller writes at once.
constexpr int kOutputPieceCapacity = 4096;
// What is gathered before it is written.
constexpr int kOutputBufferCapacity = 64 * 1024;

struct Output {
  char buffer[kOutputBufferCapacity + kOutputPieceCapacity];
  int buffered;
};

// Writes out what is buffered. A closed pipe (the reader has all it wanted, as after "| head")
// ends the run quietly with status 0; any other failure, a full disk say, with a message and
// status 1.
void FlushOutput(Output& out);

// Space for at most kOutputPieceCapacity bytes at the end of what is buffered; the caller writes
// there and then hands the end of what it wrote to Commit. Speed: inline, once a note.
inline char* OutputSpace(Output& out) {
  if (out.buffered >= kOutputBufferCapacity) FlushOutput(out);
  return out.buffer + out.buffered;
}
inline void Commit(Output& out, const char* end) {
  out.buffered = static_cast<int>(end - out.buffer);
}
void Emit(Output& out, const char* bytes, int length);
// Writes the bytes as they are, unbuffered, a failure ending the run as FlushOutput's does: for a
// text that is written whole at once (the help, the version).
void WriteWhole(const char* bytes, int length);
