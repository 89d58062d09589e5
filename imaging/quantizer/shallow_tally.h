// Per-cell sums of pixels for a tree of at most kShallowDepth levels: what every pixel adds to the
// nodes on its path depends only on its cell, and sums do not depend on the order of the pixels,
// so a run of pixels can be tallied first and added to the tree in one step per cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "imaging/quantizer/shallow_blocks.h"
#include "imaging/quantizer/shallow_blocks_avx2.h"
#include "imaging/quantizer/shallow_tree.h"
#include "imaging/vector_form.h"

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

  explicit ShallowTally(uint32_t depth) : codes(depth), sets_(setsOfDepth(depth)) { clear(); }

  // Trees this shallow have cells that fit a byte, so the tally can also write each pixel's cell.
  static constexpr uint32_t kMostDepthRecorded = 2;

  // Adds count pixels of BytesPerPixel bytes (only those whose byte 3 is not 0 when OpaqueOnly).
  // With cells, also writes the cell of every pixel there, skipped ones included, one byte each.
  // In the SSE2 form blocks of pixels go through vectors and the rest pixel by pixel; in the
  // scalar form every pixel on its own; the AVX2 form takes blocks of 32 four-byte pixels first.
  // All leave the same sums and cells.
  template <int BytesPerPixel, bool OpaqueOnly>
  void add(const uint8_t* source, uint32_t count, uint8_t* cells, VectorForm form) {
    pixels_ += count;
#if defined(LORQ_HAS_AVX2_FORM)
    if (BytesPerPixel == 4 && form == VectorForm::avx2) addWideBlocksOfDepth<OpaqueOnly>(source, count, cells);
#endif
#if defined(LORQ_HAS_SSE2_FORM)
    if (runsSse2Paths(form)) addBlocksOfDepth<BytesPerPixel, OpaqueOnly>(source, count, cells);
#else
    (void)form;
#endif
    addRun<BytesPerPixel, OpaqueOnly>(source, count, cells);
  }

  uint32_t pixels() const { return pixels_; }
  uint32_t cellCount() const { return codes.cellCount(); }
  // The sums of a cell over every set.
  Cell cell(uint32_t index) const {
    uint32_t total[4] = {};
    for (uint32_t set = 0; set < sets_; ++set) {
      for (int field = 0; field < 4; ++field) total[field] += sums_[set * cellCount() + index][field];
    }
    return {total[kCount], total[kRed], total[kGreen], total[kBlue]};
  }
  void clear() {
    std::memset(sums_, 0, size_t(sets_) * cellCount() * sizeof sums_[0]);
    pixels_ = 0;
  }

  const ShallowCodes codes;

 private:
  // The sums of each cell in the order of a pixel's bytes, the count in place of byte 3, so that
  // a pixel spread to 32-bit lanes adds to them in one vector addition.
  enum Field { kRed, kGreen, kBlue, kCount };
  // Room for the sums of every cell several times over: neighbouring pixels mostly share a cell,
  // and sets of sums taken in turn keep each update from waiting on the one before.
  static constexpr uint32_t kEntries = 2 * kShallowCells;
  static constexpr uint32_t kMostSets = 16;
  static constexpr uint32_t setsOfDepth(uint32_t depth) {
    return kEntries >> (3 * depth) < kMostSets ? kEntries >> (3 * depth) : kMostSets;
  }

  template <int BytesPerPixel, bool OpaqueOnly>
  void addRun(const uint8_t* source, uint32_t count, uint8_t* cells) {
    if (cells != nullptr) {
      addEach<BytesPerPixel, OpaqueOnly, true>(source, count, cells);
    } else {
      addEach<BytesPerPixel, OpaqueOnly, false>(source, count, cells);
    }
  }

  template <int BytesPerPixel, bool OpaqueOnly, bool Record>
  void addEach(const uint8_t* source, uint32_t count, uint8_t* cells) {
    const uint32_t second = cellCount();  // the second set, taken by every other pixel
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2, source += 2 * BytesPerPixel) {
      addPixel<OpaqueOnly, Record>(0, source, Record ? cells + i : cells);
      addPixel<OpaqueOnly, Record>(second, source + BytesPerPixel, Record ? cells + i + 1 : cells);
    }
    if (i < count) addPixel<OpaqueOnly, Record>(0, source, Record ? cells + i : cells);
  }

  template <bool OpaqueOnly, bool Record>
  void addPixel(uint32_t set, const uint8_t* p, uint8_t* cellOut) {
    const uint32_t red = p[0], green = p[1], blue = p[2];
    const uint32_t cell = codes.cell(uint8_t(red), uint8_t(green), uint8_t(blue));
    if (Record) *cellOut = uint8_t(cell);
    if (OpaqueOnly && p[3] == 0) return;
    uint32_t* sums = sums_[set + cell];
    sums[kRed] += red;
    sums[kGreen] += green;
    sums[kBlue] += blue;
    sums[kCount] += 1;
  }

#if defined(LORQ_HAS_SSE2_FORM)
  template <int BytesPerPixel, bool OpaqueOnly>
  LORQ_SSE2 void addBlocksOfDepth(const uint8_t*& source, uint32_t& count, uint8_t*& cells) {
    switch (codes.depth) {
      case 1: addBlocks<1, BytesPerPixel, OpaqueOnly>(source, count, cells); break;
      case 2: addBlocks<2, BytesPerPixel, OpaqueOnly>(source, count, cells); break;
      default: addBlocks<3, BytesPerPixel, OpaqueOnly>(source, count, cells); break;
    }
  }

  // Adds whole blocks and moves source, count and cells past them. Three-byte pixels leave at
  // least one pixel after the last block, the room its reads need.
  template <uint32_t Depth, int BytesPerPixel, bool OpaqueOnly>
  LORQ_SSE2 void addBlocks(const uint8_t*& source, uint32_t& count, uint8_t*& cells) {
    const uint32_t room = BytesPerPixel == 3 ? 1 : 0;
    const uint32_t blocks = count > room ? (count - room) / shallow_blocks::kPixels : 0;
    if (blocks == 0) return;
    if (cells != nullptr) {
      if constexpr (Depth <= kMostDepthRecorded) {
        for (uint32_t b = 0; b < blocks; ++b, cells += shallow_blocks::kPixels) {
          addBlock<Depth, BytesPerPixel, OpaqueOnly, true>(source + size_t(b) * shallow_blocks::kPixels * BytesPerPixel,
                                                           cells);
        }
      } else {
        return;  // deeper cells do not fit a byte, and the caller records only the shallower
      }
    } else {
      for (uint32_t b = 0; b < blocks; ++b) {
        addBlock<Depth, BytesPerPixel, OpaqueOnly, false>(source + size_t(b) * shallow_blocks::kPixels * BytesPerPixel,
                                                          nullptr);
      }
    }
    source += size_t(blocks) * shallow_blocks::kPixels * BytesPerPixel;
    count -= blocks * shallow_blocks::kPixels;
  }

  template <uint32_t Depth, int BytesPerPixel, bool OpaqueOnly, bool Record>
  LORQ_SSE2 void addBlock(const uint8_t* source, uint8_t* cells) {
    using namespace shallow_blocks;
    U32x4 counted[4], cellOf[4];
    for (int k = 0; k < 4; ++k) {
      const U32x4 four = loadFour<BytesPerPixel>(source + 4 * k * BytesPerPixel);
      counted[k] = countedPixels<OpaqueOnly>(four);
      cellOf[k] = cellsOf<Depth>(four);
    }
    const SixteenCells packed = packCells(cellOf);
    if (Record) storeCellBytes(packed, cells);
    // Most blocks hold one or two cells: a sum for each, instead of an addition per pixel.
    constexpr uint32_t sets = setsOfDepth(Depth), cellsPerSet = 1u << (3 * Depth);
    const uint32_t firstCell = cellOf[0][0];
    const FirstCell first = sameAsFirst(packed);
    if (first.everywhere()) return addToEntry(firstCell, sumOfSixteen(counted));
    const int32_t other = onlyOtherCell(packed, first);
    if (other >= 0) {
      const U32x4 firstOfEach = __builtin_shufflevector(cellOf[0], cellOf[0], 0, 0, 0, 0);
      U32x4 ofFirst[4];
      for (int k = 0; k < 4; ++k) ofFirst[k] = counted[k] & (U32x4)(cellOf[k] == firstOfEach);
      const U32x4 firstSum = sumOfSixteen(ofFirst);
      addToEntry(firstCell, firstSum);
      // in the second set, so that it does not wait on the first addition when the cells meet
      addToEntry(cellsPerSet + uint32_t(other), sumOfSixteen(counted) - firstSum);
      return;
    }
    _mm_store_si128(reinterpret_cast<__m128i*>(blockCells_), packed.low);
    _mm_store_si128(reinterpret_cast<__m128i*>(blockCells_ + 8), packed.high);
    U32x4 pixel[kPixels];
    for (int k = 0; k < 4; ++k) spread(counted[k], pixel + 4 * k);
    // Pixel i of the block goes to set i % sets.
    for (uint32_t i = 0; i < kPixels; ++i) addToEntry((i % sets) * cellsPerSet + blockCells_[i], pixel[i]);
  }

#if defined(LORQ_HAS_AVX2_FORM)
  template <bool OpaqueOnly>
  LORQ_AVX2 void addWideBlocksOfDepth(const uint8_t*& source, uint32_t& count, uint8_t*& cells) {
    switch (codes.depth) {
      case 1: addWideBlocks<1, OpaqueOnly>(source, count, cells); break;
      case 2: addWideBlocks<2, OpaqueOnly>(source, count, cells); break;
      default: addWideBlocks<3, OpaqueOnly>(source, count, cells); break;
    }
  }

  // Adds whole blocks of 32 four-byte pixels and moves source, count and cells past them.
  template <uint32_t Depth, bool OpaqueOnly>
  LORQ_AVX2 void addWideBlocks(const uint8_t*& source, uint32_t& count, uint8_t*& cells) {
    const uint32_t blocks = count / wide_blocks::kPixels;
    if (blocks == 0) return;
    if (cells != nullptr) {
      if constexpr (Depth <= kMostDepthRecorded) {
        for (uint32_t b = 0; b < blocks; ++b, cells += wide_blocks::kPixels) {
          addWideBlock<Depth, OpaqueOnly, true>(source + size_t(b) * wide_blocks::kPixels * 4, cells);
        }
      } else {
        return;  // deeper cells do not fit a byte, and the caller records only the shallower
      }
    } else {
      for (uint32_t b = 0; b < blocks; ++b) {
        addWideBlock<Depth, OpaqueOnly, false>(source + size_t(b) * wide_blocks::kPixels * 4, nullptr);
      }
    }
    source += size_t(blocks) * wide_blocks::kPixels * 4;
    count -= blocks * wide_blocks::kPixels;
  }

  template <uint32_t Depth, bool OpaqueOnly, bool Record>
  LORQ_AVX2 void addWideBlock(const uint8_t* source, uint8_t* cells) {
    __m256i counted[4], cellOf[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i eight = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + 32 * k));
      counted[k] = wide_blocks::countedPixels<OpaqueOnly>(eight);
      cellOf[k] = wide_blocks::cellsOf<Depth>(eight);
    }
    if (!wide_blocks::oneCell(cellOf)) {
      if (!Record && addTwoCells<Depth>(counted, cellOf)) return;
      addBlock<Depth, 4, OpaqueOnly, Record>(source, cells);
      addBlock<Depth, 4, OpaqueOnly, Record>(source + 16 * 4, Record ? cells + 16 : cells);
      return;
    }
    const uint32_t cell = uint32_t(_mm256_cvtsi256_si32(cellOf[0]));
    if (Record) {
      const __m256i bytes = _mm256_set1_epi8(char(cell));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(cells), bytes);
    }
    addToEntry(cell, wide_blocks::sumOfThirtyTwo(counted));
  }

  // A block of 32 pixels in two cells as a sum for each, the second cell's in the second set, as
  // addBlock does for 16; false when the block has more cells.
  template <uint32_t Depth>
  LORQ_AVX2 bool addTwoCells(const __m256i* counted, const __m256i* cellOf) {
    const __m256i first = _mm256_broadcastd_epi32(_mm256_castsi256_si128(cellOf[0]));
    __m256i same[4], largest = _mm256_set1_epi32(-1);
    for (int k = 0; k < 4; ++k) {
      same[k] = _mm256_cmpeq_epi32(cellOf[k], first);
      // the lanes of the first cell become -1, below every cell
      largest = _mm256_max_epi32(largest, _mm256_or_si256(cellOf[k], same[k]));
    }
    largest = _mm256_max_epi32(largest, _mm256_permute2x128_si256(largest, largest, 0x01));
    largest = _mm256_max_epi32(largest, _mm256_shuffle_epi32(largest, 0x4E));
    largest = _mm256_max_epi32(largest, _mm256_shuffle_epi32(largest, 0xB1));
    __m256i covered = _mm256_set1_epi32(-1), ofFirst[4];
    for (int k = 0; k < 4; ++k) {
      covered = _mm256_and_si256(covered, _mm256_or_si256(same[k], _mm256_cmpeq_epi32(cellOf[k], largest)));
      ofFirst[k] = _mm256_and_si256(counted[k], same[k]);
    }
    if (_mm256_movemask_epi8(covered) != -1) return false;
    constexpr uint32_t cellsPerSet = 1u << (3 * Depth);
    const shallow_blocks::U32x4 firstSum = wide_blocks::sumOfThirtyTwo(ofFirst);
    addToEntry(uint32_t(_mm256_cvtsi256_si32(first)), firstSum);
    addToEntry(cellsPerSet + uint32_t(_mm256_cvtsi256_si32(largest)), wide_blocks::sumOfThirtyTwo(counted) - firstSum);
    return true;
  }
#endif

  LORQ_SSE2 void addToEntry(uint32_t entry, shallow_blocks::U32x4 sums) {
    shallow_blocks::U32x4 was;
    std::memcpy(&was, sums_[entry], sizeof was);
    was += sums;
    std::memcpy(sums_[entry], &was, sizeof was);
  }
#endif

  const uint32_t sets_;
  alignas(16) uint32_t sums_[kEntries][4];
#if defined(LORQ_HAS_SSE2_FORM)
  alignas(16) uint16_t blockCells_[shallow_blocks::kPixels];  // the cells of a block, read one by one
#endif
  uint32_t pixels_ = 0;
};
