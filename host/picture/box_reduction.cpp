#include "host/picture/box_reduction.h"

#include <vector>

namespace picture {

namespace {

uint32_t blockOf(uint32_t source, uint32_t scaled) {
  if (scaled == 0) return 1;
  const uint32_t block = source / (2 * uint64_t(scaled)) > UINT32_MAX ? UINT32_MAX : uint32_t(source / (2 * uint64_t(scaled)));
  return block < 2 ? 1 : block;
}

// The sums of one row of blocks: per block, the colours times alpha, alpha, and the pixels.
struct BlockSums {
  uint64_t red = 0, green = 0, blue = 0, alpha = 0;
  uint32_t pixels = 0;
};

}  // namespace

Size boxBlock(Size source, Size scaled) { return {blockOf(source.width, scaled.width), blockOf(source.height, scaled.height)}; }

Image boxReduced(ImageView source, Size block) {
  const uint32_t width = (source.width + block.width - 1) / block.width;
  const uint32_t height = (source.height + block.height - 1) / block.height;
  Image out(width, height);
  std::vector<BlockSums> sums(width);
  for (uint32_t y = 0; y < source.height; ++y) {
    const uint8_t* p = source.pixel(0, y);
    for (uint32_t bx = 0; bx < width; ++bx) {
      BlockSums& s = sums[bx];
      const uint32_t end = bx + 1 == width ? source.width : (bx + 1) * block.width;
      for (uint32_t x = bx * block.width; x < end; ++x, p += 4) {
        const uint32_t a = p[3];
        s.red += p[0] * a;
        s.green += p[1] * a;
        s.blue += p[2] * a;
        s.alpha += a;
      }
      s.pixels += end - bx * block.width;
    }
    if ((y + 1) % block.height != 0 && y + 1 != source.height) continue;
    uint8_t* o = out.pixel(0, y / block.height);
    for (uint32_t bx = 0; bx < width; ++bx, o += 4) {
      BlockSums& s = sums[bx];
      if (s.alpha != 0) {
        o[0] = uint8_t((s.red + s.alpha / 2) / s.alpha);
        o[1] = uint8_t((s.green + s.alpha / 2) / s.alpha);
        o[2] = uint8_t((s.blue + s.alpha / 2) / s.alpha);
      }
      o[3] = uint8_t((s.alpha + s.pixels / 2) / s.pixels);
      s = BlockSums{};
    }
  }
  return out;
}

}  // namespace picture
