// Speed of ImageFrame::reduceColors on a 4000 x 3000 photo-like frame made from a fixed seed:
// the save's case (two gray colours, dithered) and the engine's other paths. Reports megapixels
// per second; the input is made once, and each iteration reduces a fresh frame over it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "interface/image_frame.h"

namespace {

constexpr uint32_t kWidth = 4000;
constexpr uint32_t kHeight = 3000;

// Smooth gradients with a little noise: many colours, as in a photograph.
std::vector<uint8_t> photoLike(uint32_t bytesPerPixel) {
  std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * bytesPerPixel);
  // Seeding here, and drawing once per pixel whatever its size, gives the 3-byte and 4-byte
  // pictures the same colours.
  std::mt19937 random(20240611u);
  uint8_t* p = pixels.data();
  for (uint32_t y = 0; y < kHeight; ++y) {
    for (uint32_t x = 0; x < kWidth; ++x, p += bytesPerPixel) {
      const uint32_t noise = random();
      p[0] = uint8_t((x * 255 / kWidth + (noise & 15)) & 0xFF);
      p[1] = uint8_t((y * 255 / kHeight + ((noise >> 4) & 15)) & 0xFF);
      // This byte cannot wrap: its largest value is 126 + 64 + 31 = 221. The two above can, as
      // their gradients reach 254 before the noise is added.
      p[2] = uint8_t(((x + y) * 127 / (kWidth + kHeight) + 64 + ((noise >> 8) & 31)) & 0xFF);
      if (bytesPerPixel == 4) p[3] = 255;
    }
  }
  return pixels;
}

// An 8-bit frame's indices and a palette of 256 colours spread over the cube.
std::vector<uint8_t> indexedPhotoLike() {
  const std::vector<uint8_t> rgb = photoLike(3);
  std::vector<uint8_t> indices(size_t(kWidth) * kHeight);
  for (size_t i = 0; i < indices.size(); ++i) {
    // The bit layout must match fillCubePalette below, or the indices would name unrelated
    // colours: (200, 100, 70) becomes 205, whose entry is (216, 108, 85).
    indices[i] = uint8_t((rgb[3 * i] >> 5) << 5 | (rgb[3 * i + 1] >> 5) << 2 | rgb[3 * i + 2] >> 6);
  }
  return indices;
}

void fillCubePalette(Palette& palette) {
  for (int i = 0; i < 256; ++i) {
    // The factors spread the levels over a byte: 7 * 36 = 252 for the two 3-bit parts, 3 * 85 =
    // 255 for the 2-bit part.
    palette.entries[i][0] = uint8_t((i >> 5) * 36);
    palette.entries[i][1] = uint8_t(((i >> 2) & 7) * 36);
    palette.entries[i][2] = uint8_t((i & 3) * 85);
    palette.entries[i][3] = 255;
  }
}

// One benchmark's parameters. The BM_ functions fill it by position, so reordering the fields
// would silently change what they measure.
struct Setup {
  // Must agree with the pixel vector passed alongside: 4, 3 or 1 bytes per pixel for 32, 24 or 8.
  uint32_t bitCount;
  uint32_t maxColors;
  uint8_t dither;
  uint8_t grayscale;
  int32_t treeDepth;
};

// Times reduceColors alone: building the frame, checking the result and freeing it happen while
// the clock is paused. Every iteration wraps the same pixels, so the input must stay unchanged for
// the figures to be comparable.
void reduceFrames(benchmark::State& state, const std::vector<uint8_t>& pixels, const Setup& setup) {
  for (auto _ : state) {
    state.PauseTiming();
    auto frame = std::make_unique<ImageFrame>(const_cast<uint8_t*>(pixels.data()), kWidth, kHeight, false);
    // The constructor is given no depth, so it is set here, before the reduction reads the frame.
    frame->bitCount = setup.bitCount;
    frame->palette.alignRows = 0;
    frame->palette.dither = setup.dither;
    frame->palette.grayscale = setup.grayscale;
    frame->palette.skipTransparent = 0;
    frame->palette.treeDepth = setup.treeDepth;
    if (setup.bitCount == 8) fillCubePalette(frame->palette);
    state.ResumeTiming();

    const int32_t colours = frame->reduceColors(setup.maxColors, nullptr, 1, 1);
    benchmark::DoNotOptimize(colours);

    state.PauseTiming();
    // A successful reduction leaves 8-bit index pixels, even for two colours. SkipWithError does
    // not leave the loop body, so the clean-up below still runs.
    if (colours < 0 || frame->bitCount != 8) state.SkipWithError("the reduction failed");
    frame->ownsPixels = 1;  // the frame frees the index pixels it was given
    frame.reset();
    state.ResumeTiming();
  }
  // Each iteration counts as 12 megapixels, and kIsRate divides the total by the measured time: 10
  // iterations in 0.5 s report 240.
  state.counters["Mpx"] =
      benchmark::Counter(double(kWidth) * kHeight * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

// Built on the first call, which happens while the arguments of reduceFrames are evaluated and so
// outside the timed loop. Later benchmarks share the vector, and it outlives every frame laid over
// it.
const std::vector<uint8_t>& trueColour32() {
  static const std::vector<uint8_t> pixels = photoLike(4);
  return pixels;
}
const std::vector<uint8_t>& trueColour24() {
  static const std::vector<uint8_t> pixels = photoLike(3);
  return pixels;
}
const std::vector<uint8_t>& indexed8() {
  static const std::vector<uint8_t> pixels = indexedPhotoLike();
  return pixels;
}

void BM_SaveCase32BitTwoGrayDithered(benchmark::State& state) { reduceFrames(state, trueColour32(), {32, 2, 1, 1, 0}); }
// Differs from the case above only in treeDepth, 8 instead of 0, so comparing the two shows the
// effect of that setting.
void BM_SaveCase32BitTwoGrayDitheredDeepTree(benchmark::State& state) {
  reduceFrames(state, trueColour32(), {32, 2, 1, 1, 8});
}
void BM_TwoGrayPlain24Bit(benchmark::State& state) { reduceFrames(state, trueColour24(), {24, 2, 0, 1, 0}); }
void BM_256ColoursSearched24Bit(benchmark::State& state) { reduceFrames(state, trueColour24(), {24, 256, 0, 0, 0}); }
void BM_256ColoursDithered32Bit(benchmark::State& state) { reduceFrames(state, trueColour32(), {32, 256, 1, 0, 0}); }
void BM_GrayRamp24Bit(benchmark::State& state) { reduceFrames(state, trueColour24(), {24, 256, 0, 1, 0}); }
void BM_Indexed8BitTwoDithered(benchmark::State& state) { reduceFrames(state, indexed8(), {8, 2, 1, 0, 0}); }
void BM_Indexed8BitSixteen(benchmark::State& state) { reduceFrames(state, indexed8(), {8, 16, 0, 0, 0}); }

}  // namespace

BENCHMARK(BM_SaveCase32BitTwoGrayDithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveCase32BitTwoGrayDitheredDeepTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoGrayPlain24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_256ColoursSearched24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_256ColoursDithered32Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GrayRamp24Bit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Indexed8BitTwoDithered)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Indexed8BitSixteen)->Unit(benchmark::kMillisecond);
