// kalvet-import's command line: its options and operands, and its help.
#pragma once

#include "store/day_record.h"

constexpr int kMaxOperands = 256;

struct ImportOptions {
  bool merge;
  bool standard_input;  // "-" is among the operands
  SlotCategory category;
  const char* book;
  const char* encoding;
  const char* operands[kMaxOperands];
  int operand_count;
};

// The options and operands of argv; a usage error, --help and --version end the run.
ImportOptions ParseImportOptions(int argc, char** argv);
