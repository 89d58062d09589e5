// Classification of shallow trees by tallies: the pixels between two progress reports are summed
// per cell, and the sums are added to the nodes of each cell's path in one step. The tree comes
// out as the pixel-by-pixel descent leaves it -- the same nodes, counts, errors and sums at every
// report -- because a segment is tallied only when it cannot meet the node limit or need a new
// node block (the two events that happen at a particular pixel).
#include "imaging/quantizer/shallow_tally.h"
#include "imaging/quantizer/tree_quantizer.h"

namespace {

// Nodes below the root of a full tree of the given depth.
constexpr uint32_t fullTreeNodes(uint32_t depth) {
  uint32_t nodes = 0;
  for (uint32_t level = 1, n = 8; level <= depth; ++level, n *= 8) nodes += n;
  return nodes;
}

}  // namespace

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::tallyFits() const {
  if (pixelByPixelForTesting || depth == 0 || depth > kShallowDepth) return false;
  const uint32_t most = fullTreeNodes(depth);
  return freeNodes >= most && nodeCount <= kMaxNodes - most;
}

template <int BytesPerPixel>
ShallowTally& TreeQuantizer<BytesPerPixel>::tallyOfDepth(std::optional<ShallowTally>& tally) const {
  if (!tally || tally->codes.depth != depth) tally.emplace(depth);
  return *tally;
}

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::addTally(ShallowTally& tally) {
  const uint32_t cells = tally.cellCount();
  for (uint32_t index = 0; index < cells; ++index) {
    const ShallowTally::Cell sums = tally.cell(index);
    if (sums.count == 0) continue;
    ColorNode* node = root;
    for (uint32_t level = 1; level <= tally.codes.depth; ++level) {  // the tally's depth is the tree's
      const uint32_t id = tally.codes.childAt(index, level);
      ColorNode* next = node->child[id];
      if (next == nullptr && (next = addChild(node, id, level)) == nullptr) return false;
      // count additions of the same weight, wrapping in 32 bits as they would one by one
      next->quantizeError += sums.count * (1u << shift[level]);
      node = next;
    }
    node->pixelCount += sums.count;
    node->totalRed += sums.red;
    node->totalGreen += sums.green;
    node->totalBlue += sums.blue;
  }
  tally.clear();
  return true;
}

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::classifySegment(const uint8_t* source, uint32_t first, uint32_t count,
                                                   bool opaqueOnly, std::optional<ShallowTally>& tallyPlace,
                                                   VectorForm form) {
  if (!tallyFits()) {
    recordingCells = false;
    return classifyEachPixel(source, count, opaqueOnly);
  }
  ShallowTally& tally = tallyOfDepth(tallyPlace);
  // The pixels run on across rows; their cells go to the index rows, which may be padded.
  uint32_t column = first % width;
  uint8_t* cells = recordingCells ? indexBuffer + size_t(first / width) * indexStride + column : nullptr;
  while (count != 0) {
    uint32_t piece =
        count < ShallowTally::kMostPixels - tally.pixels() ? count : ShallowTally::kMostPixels - tally.pixels();
    if (cells != nullptr && piece > width - column) piece = width - column;
    if (opaqueOnly) {
      tally.add<BytesPerPixel, true>(source, piece, cells, form);
    } else {
      tally.add<BytesPerPixel, false>(source, piece, cells, form);
    }
    if (tally.pixels() == ShallowTally::kMostPixels && !addTally(tally)) return false;
    source += size_t(piece) * BytesPerPixel;
    count -= piece;
    if (cells != nullptr) {
      column += piece;
      cells += piece;
      if (column == width) {
        column = 0;
        cells += indexPadding;
      }
    }
  }
  return addTally(tally);
}

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::classifyRowSegment(const uint8_t* source, uint32_t firstRow, uint32_t rows,
                                                      std::optional<ShallowTally>& tallyPlace, VectorForm form) {
  if (!tallyFits()) {
    recordingCells = false;
    for (uint32_t y = 0; y < rows; ++y, source += sourceStride) {
      if (!classifyEachPixel(source, width, false)) return false;
    }
    return true;
  }
  ShallowTally& tally = tallyOfDepth(tallyPlace);
  for (uint32_t y = 0; y < rows; ++y, source += sourceStride) {
    const uint8_t* pixel = source;
    uint8_t* cells = recordingCells ? indexBuffer + size_t(firstRow + y) * indexStride : nullptr;
    for (uint32_t left = width; left != 0;) {
      const uint32_t room = ShallowTally::kMostPixels - tally.pixels();
      const uint32_t piece = left < room ? left : room;
      tally.add<BytesPerPixel, false>(pixel, piece, cells, form);
      pixel += size_t(piece) * BytesPerPixel;
      if (cells != nullptr) cells += piece;
      left -= piece;
      if (tally.pixels() == ShallowTally::kMostPixels && !addTally(tally)) return false;
    }
  }
  return addTally(tally);
}

template bool TreeQuantizer<3>::classifyRowSegment(const uint8_t*, uint32_t, uint32_t, std::optional<ShallowTally>&,
                                                   VectorForm);
template bool TreeQuantizer<4>::classifySegment(const uint8_t*, uint32_t, uint32_t, bool, std::optional<ShallowTally>&,
                                                VectorForm);
