// A cheap first step for large reductions: blocks of whole pixels averaged into one, in one pass
// over the rows, weighted by alpha as the resampler weights them. What is left to the resampler
// is then at least twice the size it makes, so its area averaging still decides every output
// pixel's edges; only the work on the millions of pixels in between goes.
#pragma once

#include <cstdint>

#include "host/picture/image.h"

namespace picture {

// How many source pixels a block of the reduction takes each way, for a picture of `source`
// pixels scaled to `scaled`: the most that leaves at least twice the scaled size, or 1 (no
// reduction) when that is less than 2.
Size boxBlock(Size source, Size scaled);

// The picture with each block of block.width x block.height pixels averaged into one (the last
// column and row of blocks take what is left). Colours are averaged weighted by alpha, alpha
// plain, all rounded to the nearest.
Image boxReduced(ImageView source, Size block);

}  // namespace picture
