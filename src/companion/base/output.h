// Standard output of the companion commands, through one buffer: it is written in few large
// writes, and a failure of any of them ends the run.
#pragma once

// Room for the largest piece a caller writes at once.
constexpr int kOutputPieceCapacity = 4096;

// Space for at most kOutputPieceCapacity bytes at the end of what is buffered; the caller writes
// there and then hands the end of what it wrote to Commit.
char* OutputSpace();
void Commit(const char* end);
void Emit(const char* bytes, int length);

// Writes out what is buffered. A closed pipe (the reader has all it wanted, as after "| head")
// ends the run quietly with status 0; any other failure, a full disk say, with a message and
// status 1.
void FlushOutput();
