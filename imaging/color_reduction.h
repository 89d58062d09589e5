// Pieces of ImageFrame::reduceColors (declared with the frame) that tests look at on their own.
#pragma once

#include <cstdint>

#include "interface/host_records.h"

// Significant bits of maxColors - 1, and 1 when that is 0: 2 gives 1, 16 gives 4, 256 gives 8.
uint32_t indexBits(uint32_t maxColors);

// Bytes of the work buffer that receives one index per pixel, rows of width rounded up to a
// multiple of 4 when aligned; 0 when that is 0 or does not fit 32 bits, which both count as a
// buffer that cannot be had.
uint32_t workBufferSize(uint32_t width, uint32_t height, bool aligned);

// What the driver hands the tree quantizer as its progress context.
struct ProgressRelay {
  ProgressFn callback;  // the frame's host progress function
  ProgressInfo* info;   // the driver's report record
  uint8_t* abortFlag;   // set to 1 once the host asks to stop
};

// The quantizer's progress hook: reports percent + 1 to the host and latches a stop.
uint8_t relayProgress(void* context, uint32_t phaseEnd, uint32_t percent);
