#include "imaging/indexed_dither.h"

#include <cstddef>
#include <memory>
#include <new>

#include "imaging/nearest_entry.h"
#include "imaging/packed_pixels.h"
#include "imaging/row_stride.h"

namespace {

// One buffer per colour byte, each of 2 x width cells: the current row's working values first,
// then the error carried into the next row. The values are never clamped, and a colour that black
// and white cannot make (saturated red, say) grows its error without bound across the picture, so
// the cells and the distances are 64-bit: the same results as 32 bits wherever those did not
// overflow, and no overflow on any picture a 32-bit frame can hold.
class ErrorRows {
 public:
  explicit ErrorRows(size_t width) : width_(width) {}

  // False when a buffer cannot be had; the ones obtained go with the object.
  bool allocate() {
    for (std::unique_ptr<DitherErrorCell[]>& channel : channels_) {
      channel.reset(new (std::nothrow) DitherErrorCell[2 * width_]());
      if (!channel) return false;
    }
    return true;
  }
  DitherErrorCell* working(int k) { return channels_[k].get(); }
  DitherErrorCell* carried(int k) { return channels_[k].get() + width_; }

 private:
  size_t width_;
  std::unique_ptr<DitherErrorCell[]> channels_[3];
};

// Each share is its own truncating division, so the four can fall short of the error.
inline void spreadError(DitherErrorCell* const* working, DitherErrorCell* const* carried, size_t x,
                        const uint8_t* chosen) {
  for (int k = 0; k < 3; ++k) {
    const DitherErrorCell e = working[k][x] - chosen[k];
    working[k][x + 1] += 7 * e / 16;
    carried[k][x - 1] += 3 * e / 16;
    carried[k][x] += 5 * e / 16;
    carried[k][x + 1] += e / 16;
  }
}

// indexAt(row, x) reads the source index of column x.
template <typename IndexAt>
bool diffuse(const DitherTarget& target, const uint8_t* pixels, int32_t width, int32_t height,
             const uint8_t (*palette)[4], uint64_t sourceStride, IndexAt indexAt) {
  if (width <= 0 || height <= 0) return true;
  const size_t columns = size_t(width);
  ErrorRows rows(columns);
  if (!rows.allocate()) return false;
  DitherErrorCell* const working[3] = {rows.working(0), rows.working(1), rows.working(2)};
  DitherErrorCell* const carried[3] = {rows.carried(0), rows.carried(1), rows.carried(2)};
  const size_t indexStride = size_t(rowStride(columns, 8, target.alignRows != 0));
  const uint8_t* source = pixels;
  uint8_t* out = target.indexBuffer;
  auto mapColumn = [&](size_t x) {
    const int32_t i = target.nearestEntry(working[0][x], working[1][x], working[2][x]);
    out[x] = uint8_t(i);
    return i;
  };
  for (int32_t y = 0; y < height; ++y) {
    for (size_t x = 0; x < columns; ++x) {
      const uint8_t* entry = palette[indexAt(source, x)];
      for (int k = 0; k < 3; ++k) {
        working[k][x] = entry[k] + carried[k][x];
        carried[k][x] = 0;
      }
    }
    mapColumn(0);
    for (size_t x = 1; x + 1 < columns; ++x) spreadError(working, carried, x, target.entries[mapColumn(x)]);
    if (columns >= 2) mapColumn(columns - 1);
    source += sourceStride;
    out += indexStride;
  }
  return true;
}

}  // namespace

bool DitherTarget::ditherFrom8(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t (*palette)[4],
                               uint8_t sourceAlignRows) {
  const uint64_t stride = width > 0 ? rowStride(uint64_t(width), 8, sourceAlignRows != 0) : 0;
  return diffuse(*this, pixels, width, height, palette, stride, [](const uint8_t* row, size_t x) { return row[x]; });
}

bool DitherTarget::ditherFrom4(const uint8_t* pixels, int32_t width, int32_t height, const uint8_t (*palette)[4],
                               uint8_t sourceAlignRows) {
  const uint64_t stride = width > 0 ? rowStride(uint64_t(width), 4, sourceAlignRows != 0) : 0;
  return diffuse(*this, pixels, width, height, palette, stride,
                 [](const uint8_t* row, size_t x) { return nibbleAt(row, x); });
}

int32_t DitherTarget::nearestEntry(DitherErrorCell c0, DitherErrorCell c1, DitherErrorCell c2) const {
  return nearestPaletteEntry(entries, entryCount, c0, c1, c2);
}
