// ImageFrame::reduceColors: the entry to the colour-reduction engine. It fills one page-allocated
// buffer with an 8-bit index per pixel -- through the indexed reduction (4- and 8-bit frames), the
// direct gray conversion (256 grays) or the tree quantizer (true colour) -- puts the new colours
// into the palette and makes the buffer the frame's pixels. On every failure the buffer goes back
// to the system and the frame keeps its pixels.
#include "imaging/color_reduction.h"

#include <cstring>

#include "imaging/indexed_reduction.h"
#include "imaging/luma.h"
#include "imaging/palette_finish.h"
#include "imaging/progress.h"
#include "imaging/quantizer/tree_quantizer.h"
#include "imaging/row_stride.h"
#include "interface/image_frame.h"
#include "platform/pages.h"

namespace {

constexpr const char* kQuantizeMessage = "Quantize...";
constexpr const char* kCaptionedQuantizeMessage = "; Quantize...";

// Committed, zero-filled pages for the index pixels; given back unless handed to the frame.
class WorkBuffer {
 public:
  explicit WorkBuffer(uint32_t size)
      : block_(size == 0 ? nullptr : static_cast<uint8_t*>(platform::allocatePages(size))) {}
  ~WorkBuffer() { platform::releasePages(block_); }
  WorkBuffer(const WorkBuffer&) = delete;
  WorkBuffer& operator=(const WorkBuffer&) = delete;

  uint8_t* data() const { return block_; }
  uint8_t* handOver() {
    uint8_t* block = block_;
    block_ = nullptr;
    return block;
  }

 private:
  uint8_t* block_;
};

gen::basic_string<char> progressMessage(const char* caption) {
  if (caption == nullptr) return gen::basic_string<char>(kQuantizeMessage);
  return gen::basic_string<char>(caption).concat(kCaptionedQuantizeMessage);
}

// What a path leaves for the call: its result and whether the work buffer becomes the pixels.
struct PathOutcome {
  int32_t result;
  bool newPixels;
};
constexpr PathOutcome failed() { return {-1, false}; }
constexpr PathOutcome unchanged(int32_t result) { return {result, false}; }
constexpr PathOutcome replaced(int32_t result) { return {result, true}; }

struct Job {
  ImageFrame& frame;
  uint32_t maxColors;
  uint8_t swapRedBlue;
  uint8_t alignRows;  // of the new index rows
  uint8_t* indices;
  const gen::basic_string<char>& message;

  uint64_t indexStride() const { return rowStride(frame.width, 8, alignRows != 0); }
  uint64_t sourceStride() const { return rowStride(frame.width, frame.bitCount, frame.palette.alignRows != 0); }
};

PathOutcome reduceIndexedFrame(const Job& job) {
  ImageFrame& frame = job.frame;
  const uint32_t bits = indexBits(job.maxColors);
  // The indexed reduction counts in signed 32 bits; a frame beyond that is not one it handles.
  if (frame.width > uint32_t(INT32_MAX) || frame.height > uint32_t(INT32_MAX)) {
    return unchanged(int32_t(job.maxColors));
  }
  uint8_t result[256][4];
  std::memcpy(result, frame.palette.entries, sizeof result);
  switch (reduceIndexed(static_cast<const uint8_t*>(frame.pixels), int32_t(frame.width), int32_t(frame.height),
                        frame.palette.entries, frame.bitCount, bits, frame.palette.alignRows, frame.palette.grayscale,
                        frame.palette.dither, job.swapRedBlue, job.indices, result, job.alignRows)) {
    case IndexedReduction::declined: return unchanged(int32_t(job.maxColors));
    case IndexedReduction::failed: return failed();
    case IndexedReduction::reduced: break;
  }
  std::memcpy(frame.palette.entries, result, sizeof result);
  return replaced(int32_t(1u << bits));
}

PathOutcome convertToGray(const Job& job) {
  ImageFrame& frame = job.frame;
  const Palette& settings = frame.palette;
  const size_t sourceStride = size_t(job.sourceStride());
  const size_t indexStride = size_t(job.indexStride());
  const size_t bytesPerPixel = frame.bitCount == 24 ? 3 : 4;
  const uint32_t interval = progressInterval(settings.progress, frame.width, frame.height);
  ProgressReporter reporter(settings.progress, settings.progressData, frame.height, job.message.c_str());
  if (interval != 0) reporter.report(-1);
  const uint8_t* source = static_cast<const uint8_t*>(frame.pixels);
  uint8_t* out = job.indices;
  for (uint32_t y = 0; y < frame.height; ++y, source += sourceStride, out += indexStride) {
    if (interval != 0 && y % interval == 0 && reporter.report(int32_t(y)) == 0) return failed();
    const uint8_t* pixel = source;
    for (uint32_t x = 0; x < frame.width; ++x, pixel += bytesPerPixel) out[x] = luma(pixel[0], pixel[1], pixel[2]);
  }
  for (int i = 0; i < 256; ++i) {
    uint8_t* entry = frame.palette.entries[i];
    entry[0] = entry[1] = entry[2] = uint8_t(i);
    entry[3] = 255;
  }
  if (interval != 0) reporter.report(-2);
  return replaced(int32_t(job.maxColors));
}

// Only the 4-byte variant has classifyOpaque; 24-bit frames always classify every pixel.
template <int BytesPerPixel>
bool classifyPixels(TreeQuantizer<BytesPerPixel>& quantizer, bool opaqueOnly) {
  if constexpr (BytesPerPixel == 4) {
    if (opaqueOnly) return quantizer.classifyOpaque();
  }
  (void)opaqueOnly;
  return quantizer.classify();
}

template <int BytesPerPixel>
PathOutcome quantize(const Job& job) {
  ImageFrame& frame = job.frame;
  const Palette& settings = frame.palette;
  const uint64_t sourceStride = job.sourceStride();
  // The quantizer counts its strides in 32 bits.
  if (sourceStride > UINT32_MAX) return failed();
  const uint32_t indexStride = uint32_t(job.indexStride());

  ProgressReporter reporter(settings.progress, settings.progressData, 100, job.message.c_str());
  uint8_t abortFlag = 0;
  ProgressRelay relay{settings.progress, reporter.info(), &abortFlag};
  if (settings.progress != nullptr) reporter.report(-1);

  TreeQuantizer<BytesPerPixel> quantizer;
  quantizer.skipTransparent = settings.skipTransparent;
  quantizer.width = frame.width;
  quantizer.height = frame.height;
  quantizer.totalPixels = frame.width * frame.height;  // fits: the work buffer's size does
  quantizer.sourceStride = uint32_t(sourceStride);
  quantizer.sourcePadding = uint32_t(sourceStride) - frame.width * BytesPerPixel;
  quantizer.indexStride = indexStride;
  quantizer.indexPadding = indexStride - frame.width;
  quantizer.indexBufferSize = indexStride * frame.height;
  quantizer.treeDepth = uint32_t(settings.treeDepth);
  quantizer.pixels = static_cast<const uint8_t*>(frame.pixels);
  quantizer.colormap = frame.palette.entries;
  quantizer.dither = settings.dither;
  quantizer.grayscale = settings.grayscale;
  quantizer.indexBuffer = job.indices;
  quantizer.progressSteps = progressStepCount(quantizer.totalPixels);
  const bool reporting = quantizer.progressSteps != 0 && settings.progress != nullptr;
  quantizer.progressHook = reporting ? &relayProgress : nullptr;
  quantizer.progressContext = &relay;

  const uint32_t colours = job.maxColors > 256 ? 256 : job.maxColors;
  // Each step runs only when the one before answered true; false is a stop or no memory.
  const bool assigned = quantizer.initialize(colours, uint32_t(settings.treeDepth)) &&
                        classifyPixels(quantizer, settings.skipTransparent != 0) && quantizer.reduce(colours);
  if (assigned) quantizer.assign(colours, settings.dither, settings.grayscale);
  quantizer.releasePool();

  if (settings.progress != nullptr) reporter.report(-2);
  if (!assigned || abortFlag) return failed();
  // Gray, or red and blue exchanged, over the colours the quantizer defined.
  const uint32_t defined = quantizer.colorCount < 256 ? quantizer.colorCount : 256;
  finishPalette(frame.palette.entries, defined, settings.grayscale, job.swapRedBlue);
  return replaced(int32_t(quantizer.colorCount));
}

PathOutcome reduceByDepth(const Job& job) {
  const ImageFrame& frame = job.frame;
  if (frame.bitCount < 24) {
    if (frame.bitCount == 4 || frame.bitCount == 8) return reduceIndexedFrame(job);
    return failed();
  }
  if (frame.palette.grayscale && job.maxColors == 256) return convertToGray(job);
  return frame.bitCount == 24 ? quantize<3>(job) : quantize<4>(job);
}

}  // namespace

uint32_t indexBits(uint32_t maxColors) {
  uint32_t bits = 0;
  for (uint32_t rest = maxColors - 1; rest != 0; rest >>= 1) ++bits;
  return bits == 0 ? 1 : bits;
}

uint32_t workBufferSize(uint32_t width, uint32_t height, bool aligned) {
  const uint64_t size = rowStride(width, 8, aligned) * height;
  return size > UINT32_MAX ? 0 : uint32_t(size);
}

uint8_t relayProgress(void* context, uint32_t /*phaseEnd*/, uint32_t percent) {
  ProgressRelay& relay = *static_cast<ProgressRelay*>(context);
  relay.info->position = int32_t(percent + 1);
  const uint8_t answer = relay.callback(relay.info);
  if (answer == 0) *relay.abortFlag = 1;
  return answer;
}

int32_t ImageFrame::reduceColors(uint32_t maxColors, const char* caption, uint8_t swapRedBlue, uint8_t alignRows) {
  // No colours at all is read as one, so that pruning always has an end.
  if (maxColors == 0) maxColors = 1;
  // A frame without pixels (a failed copy) has nothing to read.
  if (pixels == nullptr) return -1;
  WorkBuffer work(workBufferSize(width, height, alignRows != 0));
  if (work.data() == nullptr) return -1;
  const gen::basic_string<char> message = progressMessage(caption);
  const PathOutcome outcome = reduceByDepth(Job{*this, maxColors, swapRedBlue, alignRows, work.data(), message});
  if (outcome.newPixels) setPixels(work.handOver(), 8, width, height, alignRows);
  return outcome.result;
}
