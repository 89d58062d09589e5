// Per-cell sums of pixels for a tree of at most kShallowDepth levels: what every pixel adds to the
// nodes on its path depends only on its cell, and sums do not depend on the order of the pixels,
// so a run of pixels can be tallied first and added to the tree in one step per cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/shallow_tree.h"

class ShallowTally {
 public:
  // Sums of one cell.
  struct Cell {
    uint32_t count;
    uint32_t red;
    uint32_t green;
    uint32_t blue;
  };
  // The most pixels added between two clears: 32-bit fields then hold every sum (255 x 2^24 < 2^32).
  static constexpr uint32_t kMostPixels = 1u << 24;

  explicit ShallowTally(uint32_t depth) : codes(depth) { clear(); }

  // Trees this shallow have cells that fit a byte, so the tally can also write each pixel's cell.
  static constexpr uint32_t kMostDepthRecorded = 2;

  // Adds count pixels of BytesPerPixel bytes (only those whose byte 3 is not 0 when OpaqueOnly).
  // With cells, also writes the cell of every pixel there, skipped ones included, one byte each.
  template <int BytesPerPixel, bool OpaqueOnly>
  void add(const uint8_t* source, uint32_t count, uint8_t* cells = nullptr) {
    if (cells != nullptr) {
      addRun<BytesPerPixel, OpaqueOnly, true>(source, count, cells);
    } else {
      addRun<BytesPerPixel, OpaqueOnly, false>(source, count, cells);
    }
    pixels_ += count;
  }

  uint32_t pixels() const { return pixels_; }
  uint32_t cellCount() const { return codes.cellCount(); }
  // The sums of a cell over every set.
  Cell cell(uint32_t index) const {
    uint64_t redGreen = 0, blueCount = 0;
    for (uint32_t set = 0; set < kSets; ++set) {
      redGreen += sets_[set].redGreen[index];
      blueCount += sets_[set].blueCount[index];
    }
    return {uint32_t(blueCount >> 32), uint32_t(redGreen), uint32_t(redGreen >> 32), uint32_t(blueCount)};
  }
  void clear() {
    const size_t bytes = size_t(codes.cellCount()) * sizeof(uint64_t);
    for (uint32_t set = 0; set < kSets; ++set) {
      std::memset(sets_[set].redGreen, 0, bytes);
      std::memset(sets_[set].blueCount, 0, bytes);
    }
    pixels_ = 0;
  }

  const ShallowCodes codes;

 private:
  static constexpr uint32_t kSets = 2;
  // Two sums in each 64-bit word, so that a pixel makes two additions: red and green (high half),
  // blue and the count (high half). Below kMostPixels no half carries into the other. Two
  // arrays rather than pairs, which a compiler would add as one vector, waiting on the vector
  // store of the pixel before.
  struct Packed {
    uint64_t redGreen[kShallowCells];
    uint64_t blueCount[kShallowCells];
  };

  template <int BytesPerPixel, bool OpaqueOnly, bool Record>
  void addRun(const uint8_t* source, uint32_t count, uint8_t* cells) {
    // Neighbouring pixels mostly share a cell: two sets of sums, taken in turn, keep each update
    // from waiting on the one before.
    uint32_t i = 0;
    for (; i + kSets <= count; i += kSets, source += kSets * BytesPerPixel) {
      for (uint32_t set = 0; set < kSets; ++set) {
        addPixel<OpaqueOnly, Record>(sets_[set], source + set * BytesPerPixel, Record ? cells + i + set : cells);
      }
    }
    for (; i < count; ++i, source += BytesPerPixel) addPixel<OpaqueOnly, Record>(sets_[0], source, Record ? cells + i : cells);
  }

  template <bool OpaqueOnly, bool Record>
  void addPixel(Packed& sums, const uint8_t* p, uint8_t* cellOut) {
    const uint32_t red = p[0], green = p[1], blue = p[2];
    const uint32_t cell = codes.cell(uint8_t(red), uint8_t(green), uint8_t(blue));
    if (Record) *cellOut = uint8_t(cell);
    if (OpaqueOnly && p[3] == 0) return;
    sums.redGreen[cell] += red | (uint64_t(green) << 32);
    sums.blueCount[cell] += blue | (uint64_t(1) << 32);
  }

  Packed sets_[kSets];
  uint32_t pixels_ = 0;
};
