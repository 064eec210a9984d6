// The transfers of the file layer on either system, each giving the error number expected: on a
// file of two records, 1280 'x' bytes then 1280 'y' bytes, open for reading and writing, the
// second record read, the first written over, the file flushed and closed.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/file.h"

namespace kalvet_test {

constexpr int kTransferRecordSize = 1280;

// The two records' bytes, as the file is made before the transfers.
inline std::string TwoRecordFile() {
  return std::string(kTransferRecordSize, 'x') + std::string(kTransferRecordSize, 'y');
}

// The record written over the first.
inline std::string WrittenRecord() {
  return std::string(kTransferRecordSize, 'r');
}

struct TransferNumbers {
  uint16_t read, write, flush, close;
};

// A read that succeeds gives the second record's bytes.
inline void ExpectRecordTransfers(FileHandle handle, const TransferNumbers& expected) {
  const std::string record = WrittenRecord();
  char buffer[kTransferRecordSize];
  EXPECT_EQ(PositionFile(handle, kTransferRecordSize), 0);
  EXPECT_EQ(ReadFileBytes(handle, buffer, kTransferRecordSize), expected.read);
  if (expected.read == 0) {
    EXPECT_EQ(std::string(buffer, kTransferRecordSize), std::string(kTransferRecordSize, 'y'));
  }
  EXPECT_EQ(PositionFile(handle, 0), 0);
  EXPECT_EQ(WriteFileBytes(handle, record.data(), kTransferRecordSize), expected.write);
  EXPECT_EQ(FlushFile(handle), expected.flush);
  EXPECT_EQ(CloseFile(handle), expected.close);
}

}  // namespace kalvet_test
