#include "imaging/indexed_dither.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "imaging/nearest_entry.h"
#include "imaging/packed_pixels.h"
#include "imaging/row_stride.h"

namespace {

// Rows whose working values all lie within kNarrowLimit (L) when the row begins are diffused in
// 32-bit cells, which a 32-bit processor adds, divides and multiplies in one instruction each, and
// their entries are compared by EntryScores instead of squared distances. No value of such a row
// leaves 32 bits: the share of 7/16 carried along the row keeps the working values below
// (16 L + 7 x 255) / 9 = 932290, errors below 932545, the carried errors below 9/16 of that, and
// scores below 3 x 255^2 + 2 x 3 x 255 x 932290. The results are those of 64 bits.
constexpr int64_t kNarrowLimit = 1 << 19;

// Of the squared distance |t|^2 - 2 t.w + |w|^2 from a working colour w to an entry t the last
// term is the same for every entry: the entries compare by the rest, the score, as by the
// distance (the lowest index still wins a tie), and the score needs no product of two working
// values.
class EntryScores {
 public:
  explicit EntryScores(const DitherTarget& target) : count_(target.entryCount > 1 ? target.entryCount : 1) {
    for (int32_t e = 0; e < count_; ++e) {
      const uint8_t* t = target.entries[e];
      square_[e] = t[0] * t[0] + t[1] * t[1] + t[2] * t[2];
      for (int k = 0; k < 3; ++k) twice_[e][k] = 2 * t[k];
    }
  }
  int32_t nearest(int32_t w0, int32_t w1, int32_t w2) const {
    int32_t best = 0;
    int32_t bestScore = score(0, w0, w1, w2);
    for (int32_t e = 1; e < count_; ++e) {
      const int32_t entryScore = score(e, w0, w1, w2);
      if (entryScore < bestScore) {
        best = e;
        bestScore = entryScore;
      }
    }
    return best;
  }

 private:
  int32_t score(int32_t e, int32_t w0, int32_t w1, int32_t w2) const {
    return square_[e] - (twice_[e][0] * w0 + twice_[e][1] * w1 + twice_[e][2] * w2);
  }
  int32_t count_;
  int32_t square_[256];
  int32_t twice_[256][3];
};

// One buffer per colour byte, each of 2 x width 64-bit cells: the current row's working values
// first, then the error carried into the next row. The values are never clamped, and a colour
// that black and white cannot make (saturated red, say) grows its error without bound across the
// picture, so the cells and the distances are 64-bit (wide): the same results as 32 bits wherever
// those did not overflow, and no overflow on any picture a 32-bit frame can hold. Until a row
// needs them, the second half of each buffer holds the same two rows in 32-bit cells (narrow).
class ErrorRows {
 public:
  explicit ErrorRows(size_t width) : width_(width) {}

  // False when a buffer cannot be had; the ones obtained go with the object.
  bool allocate() {
    for (std::unique_ptr<DitherErrorCell[]>& channel : channels_) {
      channel.reset(new (std::nothrow) DitherErrorCell[2 * width_]);
      if (!channel) return false;
      std::memset(narrowWorking(channel), 0, 2 * width_ * sizeof(int32_t));
    }
    return true;
  }
  bool wide() const { return wide_; }
  template <typename Cell>
  Cell* working(int k) {
    if constexpr (sizeof(Cell) == sizeof(int32_t)) {
      return narrowWorking(channels_[k]);
    } else {
      return channels_[k].get();
    }
  }
  template <typename Cell>
  Cell* carried(int k) {
    return working<Cell>(k) + width_;
  }
  // From the row whose working values are in the narrow cells on: wide cells, the working values
  // copied over and nothing carried.
  void widen() {
    for (std::unique_ptr<DitherErrorCell[]>& channel : channels_) {
      const int32_t* narrow = narrowWorking(channel);
      for (size_t x = 0; x < width_; ++x) channel[x] = narrow[x];
      std::memset(channel.get() + width_, 0, width_ * sizeof(DitherErrorCell));
    }
    wide_ = true;
  }

 private:
  int32_t* narrowWorking(const std::unique_ptr<DitherErrorCell[]>& channel) const {
    return reinterpret_cast<int32_t*>(channel.get() + width_);
  }

  size_t width_;
  std::unique_ptr<DitherErrorCell[]> channels_[3];
  bool wide_ = false;
};

// Each share is its own truncating division, so the four can fall short of the error.
template <typename Cell>
inline void spreadError(Cell* const* working, Cell* const* carried, size_t x, const uint8_t* chosen) {
  for (int k = 0; k < 3; ++k) {
    const Cell e = working[k][x] - chosen[k];
    working[k][x + 1] += 7 * e / 16;
    carried[k][x - 1] += 3 * e / 16;
    carried[k][x] += 5 * e / 16;
    carried[k][x + 1] += e / 16;
  }
}

// The working values of a row: its colours plus the errors carried into it, which are cleared.
// Answers the largest magnitude among them.
template <typename Cell, typename IndexAt>
Cell startRow(Cell* const* working, Cell* const* carried, size_t columns, const uint8_t (*palette)[4],
              const uint8_t* source, IndexAt indexAt) {
  Cell largest = 0;
  for (size_t x = 0; x < columns; ++x) {
    const uint8_t* entry = palette[indexAt(source, x)];
    for (int k = 0; k < 3; ++k) {
      const Cell value = entry[k] + carried[k][x];
      working[k][x] = value;
      carried[k][x] = 0;
      const Cell magnitude = value < 0 ? -value : value;
      largest = magnitude > largest ? magnitude : largest;
    }
  }
  return largest;
}

// nearest(w0, w1, w2) answers the entry for a working colour.
template <typename Cell, typename Nearest>
void diffuseRow(const DitherTarget& target, Nearest nearest, Cell* const* working, Cell* const* carried, size_t columns,
                uint8_t* out) {
  auto mapColumn = [&](size_t x) {
    const int32_t i = nearest(working[0][x], working[1][x], working[2][x]);
    out[x] = uint8_t(i);
    return i;
  };
  mapColumn(0);
  for (size_t x = 1; x + 1 < columns; ++x) spreadError(working, carried, x, target.entries[mapColumn(x)]);
  if (columns >= 2) mapColumn(columns - 1);
}

template <typename Cell>
struct CellRows {
  Cell* working[3];
  Cell* carried[3];
  explicit CellRows(ErrorRows& rows)
      : working{rows.working<Cell>(0), rows.working<Cell>(1), rows.working<Cell>(2)},
        carried{rows.carried<Cell>(0), rows.carried<Cell>(1), rows.carried<Cell>(2)} {}
};

// indexAt(row, x) reads the source index of column x.
template <typename IndexAt>
bool diffuse(const DitherTarget& target, const uint8_t* pixels, int32_t width, int32_t height,
             const uint8_t (*palette)[4], uint64_t sourceStride, IndexAt indexAt) {
  if (width <= 0 || height <= 0) return true;
  const size_t columns = size_t(width);
  ErrorRows rows(columns);
  if (!rows.allocate()) return false;
  const CellRows<int32_t> narrow(rows);
  const CellRows<DitherErrorCell> wide(rows);
  const EntryScores scores(target);
  const auto narrowNearest = [&scores](int32_t w0, int32_t w1, int32_t w2) { return scores.nearest(w0, w1, w2); };
  const auto wideNearest = [&target](DitherErrorCell w0, DitherErrorCell w1, DitherErrorCell w2) {
    return target.nearestEntry(w0, w1, w2);
  };
  const size_t indexStride = size_t(rowStride(columns, 8, target.alignRows != 0));
  const uint8_t* source = pixels;
  uint8_t* out = target.indexBuffer;
  for (int32_t y = 0; y < height; ++y, source += sourceStride, out += indexStride) {
    if (!rows.wide()) {
      if (startRow(narrow.working, narrow.carried, columns, palette, source, indexAt) <= kNarrowLimit) {
        diffuseRow(target, narrowNearest, narrow.working, narrow.carried, columns, out);
        continue;
      }
      rows.widen();
    } else {
      startRow(wide.working, wide.carried, columns, palette, source, indexAt);
    }
    diffuseRow(target, wideNearest, wide.working, wide.carried, columns, out);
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
