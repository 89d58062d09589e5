// Classification: every pixel descends from the root to the deepest level, creating the nodes
// it needs, leaving a weighted tally in each node it passes and its colour in the last one.
#include "imaging/quantizer/shallow_tally.h"
#include "imaging/quantizer/tree_quantizer.h"

namespace {

// Child of node for a colour: one bit per axis, set when the byte lies above the node's centre
// (a byte equal to the centre belongs to the lower half).
inline uint32_t childIndex(const ColorNode* node, uint8_t red, uint8_t green, uint8_t blue) {
  return (uint32_t(blue > node->midBlue) << 2) | (uint32_t(green > node->midGreen) << 1) | uint32_t(red > node->midRed);
}

// The child's cube is the parent's half on each axis; its centre moves by 128 >> level
// (0 at level 8, where the centres stay the parent's).
void initializeChild(ColorNode* node, ColorNode* parent, uint32_t id, uint32_t level) {
  *node = ColorNode{};
  node->parent = parent;
  node->id = uint8_t(id);
  node->level = uint8_t(level);
  const int step = 128 >> level;
  node->midRed = uint8_t(parent->midRed + ((id & 1) ? step : -step));
  node->midGreen = uint8_t(parent->midGreen + ((id & 2) ? step : -step));
  node->midBlue = uint8_t(parent->midBlue + ((id & 4) ? step : -step));
}

}  // namespace

template <int BytesPerPixel>
ColorNode* TreeQuantizer<BytesPerPixel>::addChild(ColorNode* node, uint32_t id, uint32_t level) {
  ColorNode* child = takeNode();
  if (child == nullptr) return nullptr;
  node->census |= uint8_t(1u << id);
  initializeChild(child, node, id, level);
  node->child[id] = child;
  if (level == depth) ++colors;
  return child;
}

template <int BytesPerPixel>
void TreeQuantizer<BytesPerPixel>::mergeDeepestLevel() {
  // Bounds the tree while the pixels are read: the deepest level goes, and later pixels stop
  // one level higher. colors is left as it is; reduce recounts.
  pruneLevel(root);
  --depth;
}

template <int BytesPerPixel>
inline bool TreeQuantizer<BytesPerPixel>::classifyPixel(uint8_t red, uint8_t green, uint8_t blue) {
  if (nodeCount > kMaxNodes) mergeDeepestLevel();
  const uint32_t levels = depth;
  ColorNode* node = root;
  for (uint32_t level = 1; level <= levels; ++level) {
    const uint32_t id = childIndex(node, red, green, blue);
    ColorNode* next = node->child[id];
    // The pointer decides, not the census bit: a pruned child is entered again.
    if (next == nullptr && (next = addChild(node, id, level)) == nullptr) return false;
    next->quantizeError += 1u << shift[level];
    node = next;
  }
  ++node->pixelCount;
  node->totalRed += red;
  node->totalGreen += green;
  node->totalBlue += blue;
  return true;
}

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::reportClassifyProgress(uint64_t position, uint64_t total) {
  // 64-bit so that the percent of a very large image does not wrap.
  return progressHook(progressContext, 30, uint32_t(position * 30 / total)) != 0;
}

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::classifyEachPixel(const uint8_t* source, uint32_t count, bool opaqueOnly) {
  for (uint32_t n = 0; n < count; ++n, source += BytesPerPixel) {
    if (opaqueOnly && source[3] == 0) continue;  // no trace at all, not even the limit check
    if (!classifyPixel(source[0], source[1], source[2])) return false;
  }
  return true;
}

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::classifyRun(bool opaqueOnly, VectorForm form) {
  if (root == nullptr) return false;
  const bool reporting = progressHook != nullptr && progressSteps != 0;
  const uint8_t* source = pixels;
  // Sums of the pixels between two reports, while the tree is shallow enough for them.
  std::optional<ShallowTally> tally;
  (void)opaqueOnly;  // only 4-byte pixels have an alpha byte
  // Only an undithered gray run maps plainly, the run that reads the cells back.
  recordingCells = !pixelByPixelForTesting && dither == 0 && grayscale != 0 && depth >= 1 &&
                   depth <= ShallowTally::kMostDepthRecorded;
  cellsRecorded = false;

  if constexpr (BytesPerPixel == 3) {
    // Rows with padding; progress counted in rows. A one-row image gets an interval of 1.
    uint32_t interval = 0;
    if (reporting) {
      interval = width != 0 ? (totalPixels / progressSteps) / width : 0;
      if (interval == 0) interval = height / 2;
      if (interval == 0) interval = 1;
    }
    // Segments of rows from one report to the next (one segment without reports).
    for (uint32_t y = 0; y < height;) {
      if (reporting && !reportClassifyProgress(y, height)) return false;
      const uint64_t next = reporting ? (uint64_t(y) / interval + 1) * interval : height;
      const uint32_t end = next < height ? uint32_t(next) : height;
      if (!classifyRowSegment(source, y, end - y, tally, form)) return false;
      source += size_t(end - y) * sourceStride;
      y = end;
    }
  } else {
    // One run of pixels; progress counted in pixels, reported before each chunk of interval.
    uint32_t interval = totalPixels;
    if (reporting) {
      interval = totalPixels / progressSteps;
      if (interval == 0) interval = 1;
    }
    for (uint32_t i = 0; i < totalPixels;) {
      if (reporting && !reportClassifyProgress(i, totalPixels)) return false;
      const uint32_t chunk = totalPixels - i < interval ? totalPixels - i : interval;
      if (!classifySegment(source, i, chunk, opaqueOnly, tally, form)) return false;
      source += size_t(chunk) * 4;
      i += chunk;
    }
  }
  cellsRecorded = recordingCells;
  return true;
}

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::classify(VectorForm form) {
  return classifyRun(false, form);
}

template <int BytesPerPixel>
bool TreeQuantizer<BytesPerPixel>::classifyOpaque(VectorForm form) {
  static_assert(BytesPerPixel == 4, "only 4-byte pixels carry an alpha byte");
  return classifyRun(true, form);
}

template bool TreeQuantizer<3>::classifyPixel(uint8_t, uint8_t, uint8_t);
template bool TreeQuantizer<4>::classifyPixel(uint8_t, uint8_t, uint8_t);
template bool TreeQuantizer<3>::classify(VectorForm);
template bool TreeQuantizer<4>::classify(VectorForm);
template bool TreeQuantizer<4>::classifyOpaque(VectorForm);
template ColorNode* TreeQuantizer<3>::addChild(ColorNode*, uint32_t, uint32_t);
template ColorNode* TreeQuantizer<4>::addChild(ColorNode*, uint32_t, uint32_t);
template bool TreeQuantizer<3>::classifyEachPixel(const uint8_t*, uint32_t, bool);
template bool TreeQuantizer<4>::classifyEachPixel(const uint8_t*, uint32_t, bool);
