// A cheap first step for large reductions: blocks of whole pixels averaged into one, in one pass
// over the rows, weighted by alpha as the resampler weights them. What is left to the resampler
// is then at least twice the size it makes, so its area averaging still decides every output
// pixel's edges; only the work on the millions of pixels in between goes.
//
// A decoder that reads row by row hands its rows to a RowReducer as they come (through an
// Intake, pipeline.h), so a large picture is never held whole; a picture in memory goes through
// the same rows in boxReduced. Both give the same pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "host/picture/image.h"

namespace picture {

// How many source pixels a block of the reduction takes each way, for a picture of `source`
// pixels scaled to `scaled`: the most that leaves at least twice the scaled size (at most
// kLargestBlock), or 1 (no reduction) when that is less than 2 or the picture is enlarged either
// way.
constexpr uint32_t kLargestBlock = 65535;
Size boxBlock(Size source, Size scaled);
inline bool reducesBy(Size block) { return block.width > 1 || block.height > 1; }

// The size of the picture reduced by blocks: each side divided and rounded up, so the last
// column and row of blocks may be partial.
Size boxReducedSize(Size source, Size block);

// The part of the reduced picture's width (or height) that the source covers: 1, or less when
// the last block is partial (side / (block * reduced side)). The resampling reads only that
// part, so a partial block weighs as much as the source pixels in it.
double coverOf(uint32_t side, uint32_t block, uint32_t reducedSide);

// The picture with each block of block.width x block.height pixels averaged into one (the last
// column and row of blocks take what is left). Colours are averaged weighted by alpha, alpha
// plain, all rounded to the nearest.
Image boxReduced(ImageView source, Size block);

// The same, row by row.
class RowReducer {
 public:
  // Throws std::bad_alloc when memory runs out.
  RowReducer(Size source, Size block);
  // The next row of the source: source.width RGBA pixels.
  void add(const uint8_t* row);
  // The reduced picture, once every row was added.
  Image take();

 private:
  void finishBlockRow();

  Size source_;
  Size block_;
  Image reduced_;
  std::vector<uint32_t> sums_;  // per source column: red, green, blue times alpha, and alpha
  uint32_t rowsInBlock_ = 0;
  uint32_t blockRow_ = 0;
};

}  // namespace picture
