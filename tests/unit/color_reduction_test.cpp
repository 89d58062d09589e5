/*
 * Exercises reduceColors from the outside: each test builds a small or large frame, asks for a
 * number of colours, and checks the answer, the new palette, the index bytes and the progress
 * positions. TestFrame owns the source pixels and cleans up, Recording collects the reports and
 * can answer one with a stop, and a pair of FrameState values taken before and after shows whether
 * a refused or failed call changed the frame. Failures are provoked by stops, impossible sizes or
 * refused allocations. Some of these calls run inside expectWorkBufferGivenBack, which compares
 * the mapped memory of two runs. Source pixels and settings must be in place before reduce,
 * because a reduction replaces the frame's buffer, depth and row layout.
 */
#include <gtest/gtest.h>

#include "imaging/indexed_dither.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "gen/errors.h"
#include "imaging/color_reduction.h"
#include "imaging/quantizer/tree_quantizer.h"
#include "interface/image_frame.h"
#include "refused_new.h"
#include "test_host.h"

#if defined(__SANITIZE_ADDRESS__)
// Empties the sanitizer's quarantine of freed blocks, which would otherwise stay mapped.
extern "C" void __sanitizer_purge_allocator();
#endif

namespace {

using Colour = std::vector<uint8_t>;

// Compiles to nothing without the address sanitizer, so callers need no condition of their own.
void releaseFreedHeap() {
#if defined(__SANITIZE_ADDRESS__)
  __sanitizer_purge_allocator();
#endif
}

// A frame over a buffer of the test's, as the save hands frames to the engine: the old pixels
// stay the test's, and a new buffer the reduction leaves behind is adopted so that it is freed.
struct TestFrame {
  // The extra byte keeps data() pointing at a real element even when the size works out as 0
  // bytes.
  TestFrame(uint32_t bitCount, uint32_t width, uint32_t height, uint8_t alignRows = 0)
      : pixels(size_t(rowBytes(width, bitCount, alignRows)) * height + 1, 0) {
    // Passing false makes the frame refer to the vector's memory without copying it, which is what
    // lets the destructor recognise a replaced buffer by its address. The constructor sets a depth
    // of 32 bits and turns dithering on, so both are overwritten below.
    frame.reset(new ImageFrame(pixels.data(), width, height, false));
    frame->bitCount = bitCount;
    frame->palette.alignRows = alignRows;
    frame->palette.dither = 0;
    frame->palette.skipTransparent = 0;
    frame->palette.progressData = 0x5EED;
    // A recognisable filler in all 256 entries: an entry that still reads 42 43 44 45 after a
    // reduction was not written by it.
    for (auto& entry : frame->palette.entries) std::memcpy(entry, "\x42\x43\x44\x45", 4);
  }
  // Ownership is switched on just when the pointer has changed. Doing it for the original pointer
  // would make the frame release memory that belongs to the vector.
  ~TestFrame() {
    if (frame->pixels != pixels.data()) frame->ownsPixels = 1;
  }
  // Rows are rounded up to 4 bytes when aligned and to whole bytes otherwise. Three 24-bit pixels
  // are 72 bits: (72 + 31) / 32 * 4 = 12 bytes aligned, (72 + 7) / 8 = 9 bytes packed.
  static size_t rowBytes(uint32_t width, uint32_t bitCount, uint8_t align) {
    const size_t bits = size_t(width) * bitCount;
    return align ? (bits + 31) / 32 * 4 : (bits + 7) / 8;
  }
  size_t stride() const { return rowBytes(frame->width, frame->bitCount, frame->palette.alignRows); }
  // Depths below 8 bits give 0 here, so pixel and setPixel cannot address single pixels of such
  // frames.
  size_t pixelBytes() const { return frame->bitCount == 24 ? 3 : frame->bitCount / 8; }
  // Addresses the source vector with the frame's present width, depth and alignment. After a
  // successful reduction those describe the index buffer, so call it before reduce.
  uint8_t* pixel(uint32_t x, uint32_t y) { return pixels.data() + y * stride() + x * pixelBytes(); }
  // The shorter of the two lengths is copied: a four-byte colour loses its last byte in a 24-bit
  // frame, and a three-byte colour leaves the fourth byte of a 32-bit pixel as it was.
  void setPixel(uint32_t x, uint32_t y, const Colour& c) {
    std::memcpy(pixel(x, y), c.data(), std::min(c.size(), pixelBytes()));
  }
  // Reads through the frame and not through the vector, so after a reduction it sees the new
  // buffer.
  const uint8_t* indices() const { return static_cast<const uint8_t*>(frame->pixels); }
  Colour entry(int i) const { return Colour(frame->palette.entries[i], frame->palette.entries[i] + 4); }
  int32_t reduce(uint32_t maxColors, const char* caption = nullptr, uint8_t swapRedBlue = 0, uint8_t alignRows = 0) {
    return frame->reduceColors(maxColors, caption, swapRedBlue, alignRows);
  }

  std::vector<uint8_t> pixels;
  // Declared after the pixel vector, so it is destroyed first, while the memory it may still point
  // to exists.
  std::unique_ptr<ImageFrame> frame;
};

// Everything of a frame that a reduction may change.
struct FrameState {
  // The buffer is compared by address, not by content, so a write into the old pixels would not
  // show up as a difference.
  uint32_t bitCount, width, height;
  uint8_t ownsPixels, alignRows;
  const void* pixels;
  std::vector<uint8_t> entries;
  bool operator==(const FrameState& o) const {
    return bitCount == o.bitCount && width == o.width && height == o.height && ownsPixels == o.ownsPixels &&
           alignRows == o.alignRows && pixels == o.pixels && entries == o.entries;
  }
};
FrameState stateOf(const TestFrame& t) {
  const ImageFrame& f = *t.frame;
  const uint8_t* entries = &f.palette.entries[0][0];
  // 1024 bytes are the whole palette, 256 entries of 4 bytes.
  return {f.bitCount,
          f.width,
          f.height,
          f.ownsPixels,
          f.palette.alignRows,
          f.pixels,
          std::vector<uint8_t>(entries, entries + 1024)};
}

// The process's mapped memory in KiB (Linux); -1 elsewhere.
long mappedKiB() {
#if defined(__linux__)
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    // sscanf answers 1 just for the line that starts with the wanted label, so the other lines are
    // passed over and kib stays -1 if none matches.
    if (std::sscanf(line, "VmSize: %ld", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
#else
  return -1;
#endif
}

// A failing call must give its work buffer back: the mapping would outlive the call otherwise.
// The call runs twice and the second run is measured, so that memory the C heap keeps after the
// first (the quantizer's tree) does not count.
void expectWorkBufferGivenBack(size_t bufferBytes, const std::function<void()>& call) {
  // Whatever the call checks is checked twice, and results it stores outside are those of the
  // second run. State that must start afresh for each run, such as a Recording, has to be created
  // inside the call.
  call();
  releaseFreedHeap();
  const long before = mappedKiB();
  call();
  releaseFreedHeap();
  const long after = mappedKiB();
  // Without a reading on both sides there is nothing to compare; the expectations within the call
  // have still run.
  if (before < 0 || after < 0) return;
  // The limit is half the buffer, expressed in KiB. A buffer of 4096 * 4096 bytes is 16384 KiB and
  // the limit is 8192, so a buffer left mapped exceeds it while small changes of the heap do not.
  EXPECT_LT(after - before, long(bufferBytes / 2048)) << "a work buffer of " << bufferBytes << " bytes stayed mapped";
}

// Photo-like colours: smooth gradients with a little noise, from a fixed seed.
void fillPhotoLike(TestFrame& t) {
  // A fixed seed gives the same pixels on each run, which the tests with exact report positions
  // rely on.
  std::mt19937 random(20240611u);
  const uint32_t w = t.frame->width, h = t.frame->height;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t noise = random();
      uint8_t* p = t.pixel(x, y);
      // Gradient plus noise can pass 255 and then wraps: at x = 639 of 640 the gradient is 254,
      // and noise of 15 gives 269, stored as 13. Each channel takes different bits of one random
      // number.
      p[0] = uint8_t((x * 255 / w + (noise & 15)) & 0xFF);
      p[1] = uint8_t((y * 255 / h + ((noise >> 4) & 15)) & 0xFF);
      p[2] = uint8_t(((x + y) * 127 / (w + h) + 64 + ((noise >> 8) & 31)) & 0xFF);
      // Opaque alpha, so that transparency plays no part in the photo tests.
      if (t.frame->bitCount == 32) p[3] = 255;
    }
  }
}

// Reports position by position, and a stop at the first report a predicate picks.
struct Recording {
  test_host::ProgressRecorder recorder;
  explicit Recording(TestFrame& t, std::function<bool(const test_host::ProgressReport&)> stop = nullptr) {
    // A new frame has no progress callback, so tests without a Recording run silently. FrameState
    // does not cover the callback, so it may be set between two states that are compared.
    t.frame->palette.progress = &host::hostProgress;
    recorder.stopWhen = std::move(stop);
  }
  std::vector<int32_t> positions() const { return recorder.positions(); }
};

// ---------------------------------------------------------------------------------------------

TEST(ColorReduction, IndexBitsAndWorkBufferSizes) {
  // The expected values are the bits needed to write maxColors - 1, with a minimum of 1. For 5
  // that is 4, binary 100, so 3 bits; for 257 it is 256, so 9 bits. For 0 the subtraction wraps to
  // 0xFFFFFFFF, which gives 32.
  struct Bits {
    uint32_t maxColors, bits;
  } bits[] = {{1, 1},
              {2, 1},
              {3, 2},
              {4, 2},
              {5, 3},
              {8, 3},
              {9, 4},
              {16, 4},
              {17, 5},
              {129, 8},
              {256, 8},
              {257, 9},
              {0x80000000u, 31},
              {0x80000001u, 32},
              {0, 32}};
  for (const Bits& b : bits) EXPECT_EQ(indexBits(b.maxColors), b.bits) << b.maxColors;

  // A size of 0 stands for no buffer, whether a side is 0 or the product leaves 32 bits. 65536 *
  // 65535 is 0xFFFF0000 and still fits, while 65536 * 65536 is 2^32 and does not. The width
  // 0xFFFFFFFD fits unaligned, but rounding it up to a multiple of 4 already reaches 2^32.
  struct Size {
    uint32_t width, height;
    bool aligned;
    uint32_t bytes;
  } sizes[] = {{5, 3, false, 15},         {5, 3, true, 24},
               {8, 2, true, 16},          {0, 7, true, 0},
               {7, 0, false, 0},          {65536, 65535, false, 0xFFFF0000u},
               {65536, 65536, false, 0},  {0xFFFFFFFDu, 1, false, 0xFFFFFFFDu},
               {0xFFFFFFFDu, 1, true, 0}, {0xFFFFFFFFu, 2, false, 0}};
  for (const Size& s : sizes) {
    EXPECT_EQ(workBufferSize(s.width, s.height, s.aligned), s.bytes) << s.width << " x " << s.height;
  }
}

// The source rows are packed at 5 bytes and the result is asked for with aligned rows, so both
// layouts are in play. The dark source entry 0 must come out as index 1, black, and the light
// entry 1 as index 0, white: the row 0 1 1 0 1 becomes 1 0 0 1 0.
TEST(ColorReduction, TwoColoursOfAnEightBitFrameTakeTheIndexedPath) {
  TestFrame t(8, 5, 2);
  std::memcpy(t.frame->palette.entries[0], "\x10\x10\x10\xFF", 4);
  std::memcpy(t.frame->palette.entries[1], "\xF0\xF0\xF0\xFF", 4);
  const std::vector<uint8_t> source = {0, 1, 1, 0, 1, /**/ 1, 0, 0, 1, 0};
  std::memcpy(t.pixels.data(), source.data(), source.size());
  Recording recording(t);

  ASSERT_EQ(t.reduce(2, "caption", 1, 1), 2);
  EXPECT_EQ(t.frame->bitCount, 8u);
  EXPECT_EQ(t.frame->palette.alignRows, 1);
  EXPECT_EQ(t.entry(0), (Colour{255, 255, 255, 255}));
  EXPECT_EQ(t.entry(1), (Colour{0, 0, 0, 255}));
  EXPECT_EQ(t.entry(2), (Colour{0x42, 0x43, 0x44, 0x45}));
  // Rows of 8 bytes; the padding stays 0.
  const std::vector<uint8_t> expected = {1, 0, 0, 1, 0, 0, 0, 0, /**/ 0, 1, 1, 0, 1, 0, 0, 0};
  EXPECT_EQ(std::vector<uint8_t>(t.indices(), t.indices() + 16), expected);
  // The indexed path sends no reports, not even a start and an end, although a callback is set.
  EXPECT_TRUE(recording.positions().empty());
}

TEST(ColorReduction, IndexedReductionsItDoesNotMakeLeaveTheFrameAsItWas) {
  // Sixteen colours from 8 bits are missing from this table because that request goes through the
  // tree, as the node block test further down shows.
  struct Case {
    uint32_t bitCount, maxColors;
  } cases[] = {{8, 256}, {4, 16}, {8, 3}, {8, 8}, {4, 5}, {4, 4}};
  for (const Case& c : cases) {
    TestFrame t(c.bitCount, 4, 4);
    Recording recording(t);
    const FrameState before = stateOf(t);
    // The answer is the number asked for although no reduction took place, so the return value
    // does not tell a caller that the frame holds new indices. The alignment argument of 1 must
    // not be stored either, which the state comparison covers.
    EXPECT_EQ(t.reduce(c.maxColors, nullptr, 1, 1), int32_t(c.maxColors)) << c.bitCount << " bits, " << c.maxColors;
    EXPECT_TRUE(stateOf(t) == before) << c.bitCount << " bits, " << c.maxColors;
    EXPECT_TRUE(recording.positions().empty());
  }
}

TEST(ColorReduction, DepthsWithoutAPathAnswerMinusOne) {
  for (uint32_t bitCount : {1u, 2u, 12u, 16u}) {
    // The large side gives an index buffer of 16 MiB, big enough for a kept one to stand out in
    // the memory reading.
    TestFrame t(bitCount, 4096, 4096);
    Recording recording(t);
    const FrameState before = stateOf(t);
    expectWorkBufferGivenBack(4096u * 4096u, [&] { EXPECT_EQ(t.reduce(2), -1) << bitCount; });
    EXPECT_TRUE(stateOf(t) == before) << bitCount;
    EXPECT_TRUE(recording.positions().empty());
  }
}

TEST(ColorReduction, ZeroOrOverflowingSizesHaveNoWorkBuffer) {
  struct Case {
    uint32_t bitCount, width, height;
    uint8_t alignRows;
  } cases[] = {{8, 0, 5, 0}, {24, 5, 0, 0}, {32, 0, 0, 1}, {24, 70000, 70000, 0}, {8, 0xFFFFFFFDu, 1, 1}};
  for (const Case& c : cases) {
    // The frame claims the size; no path may read its pixels.
    TestFrame t(c.bitCount, 1, 1);
    // The sizes are changed after construction, so the vector still holds a single pixel and its
    // spare byte.
    t.frame->width = c.width;
    t.frame->height = c.height;
    t.frame->palette.grayscale = 1;
    Recording recording(t);
    const FrameState before = stateOf(t);
    // An 8-bit frame of valid size asked for 256 colours answers 256, so -1 for the 8-bit cases
    // shows that the size is checked before that answer is given.
    EXPECT_EQ(t.reduce(256, nullptr, 0, c.alignRows), -1) << c.width << " x " << c.height;
    EXPECT_TRUE(stateOf(t) == before);
    EXPECT_TRUE(recording.positions().empty());
  }
}

TEST(ColorReduction, GrayPathWritesTheLumaOfEachPixelAndTheGrayRamp) {
  for (uint32_t bitCount : {24u, 32u}) {
    // Width 3, rows aligned: a 24-bit row takes 12 bytes, 3 of them padding.
    TestFrame t(bitCount, 3, 2, 1);
    t.frame->palette.grayscale = 1;
    t.setPixel(0, 0, {200, 100, 50, 0});
    t.setPixel(1, 0, {255, 255, 255, 9});
    t.setPixel(2, 0, {0, 0, 0, 255});
    t.setPixel(0, 1, {10, 20, 30, 1});
    t.setPixel(1, 1, {0, 255, 0, 0});
    t.setPixel(2, 1, {255, 0, 0, 0});
    if (bitCount == 24) std::memset(t.pixels.data() + 9, 0xFF, 3);  // padding, never a pixel
    ASSERT_EQ(t.reduce(256, nullptr, 1, 1), 256) << bitCount;
    // The values follow the weights 0.299, 0.587 and 0.114 with the fraction cut off: 200, 100, 50
    // gives 59.8 + 58.7 + 5.7 = 124.2, stored as 124, and 0, 255, 0 gives 149.7, stored as 149.
    // The first byte takes the red weight even though the exchange of red and blue is requested,
    // and the fourth byte has no influence.
    EXPECT_EQ(std::vector<uint8_t>(t.indices(), t.indices() + 8),
              (std::vector<uint8_t>{124, 255, 0, 0, /**/ 18, 149, 76, 0}))
        << bitCount;
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t.entry(i), (Colour{uint8_t(i), uint8_t(i), uint8_t(i), 255})) << i;
  }
}

TEST(ColorReduction, GrayPathReportsRowsAtTheProgressInterval) {
  // The step depends on the frame's size: 125 rows for a side of 1000, 200 rows for 400. At a side
  // of 300 there are no reports whatever, so the start and end reports are missing too.
  struct Case {
    uint32_t side;
    std::vector<int32_t> positions;
  } cases[] = {
      {1000, {-1, 0, 125, 250, 375, 500, 625, 750, 875, -2}},
      {400, {-1, 0, 200, -2}},
      {300, {}},
  };
  for (const Case& c : cases) {
    TestFrame t(24, c.side, c.side);
    t.frame->palette.grayscale = 1;
    Recording recording(t);
    ASSERT_EQ(t.reduce(256, "abc"), 256);
    EXPECT_EQ(recording.positions(), c.positions) << c.side;
    for (const test_host::ProgressReport& r : recording.recorder.reports()) {
      // On this path the total is the number of rows, unlike the tree path with its fixed 100. The
      // caption is put before the message with a semicolon.
      EXPECT_EQ(r, (test_host::ProgressReport{c.side, r.position, 0x5EED, 1, "abc; Quantize..."}));
    }
  }
}

TEST(ColorReduction, AStopOnTheGrayPathEndsAtOnceWithoutAnEndReport) {
  TestFrame t(24, 1000, 1000);
  t.frame->palette.grayscale = 1;
  const FrameState before = stateOf(t);
  std::vector<int32_t> positions;
  expectWorkBufferGivenBack(1000 * 1000, [&] {
    Recording recording(t, [](const test_host::ProgressReport& r) { return r.position == 0; });
    EXPECT_EQ(t.reduce(256), -1);
    // The Recording ends with the lambda, so its positions are copied out for the check below.
    positions = recording.positions();
  });
  // No -2 follows the stop here, whereas a stopped tree path still sends it.
  EXPECT_EQ(positions, (std::vector<int32_t>{-1, 0}));
  EXPECT_TRUE(stateOf(t) == before);
}

// With grayscale set, 256 colours give the ramp, but 2 colours go through the tree and end as pure
// white and black, white first. The near-white pixel takes index 0 and the near-black one index 1.
// Both entries are gray, so exchanging red and blue must make no difference.
TEST(ColorReduction, TwoGrayColoursOfATrueColourFrameComeFromTheQuantizer) {
  for (uint8_t swapRedBlue : {0, 1}) {
    TestFrame t(24, 4, 1);
    t.frame->palette.grayscale = 1;
    t.setPixel(0, 0, {0, 0, 0});
    t.setPixel(1, 0, {255, 255, 255});
    t.setPixel(2, 0, {250, 240, 245});
    t.setPixel(3, 0, {10, 0, 5});
    ASSERT_EQ(t.reduce(2, nullptr, swapRedBlue), 2);
    EXPECT_EQ(t.entry(0), (Colour{255, 255, 255, 255}));
    EXPECT_EQ(t.entry(1), (Colour{0, 0, 0, 255}));
    EXPECT_EQ(std::vector<uint8_t>(t.indices(), t.indices() + 4), (std::vector<uint8_t>{1, 0, 0, 1}));
  }
}

TEST(ColorReduction, QuantizedPalettesAreFinishedGrayOrWithRedAndBlueExchanged) {
  struct Case {
    uint8_t grayscale, swapRedBlue;
    Colour first, second;
  } cases[] = {
      {0, 0, {200, 100, 50, 255}, {10, 20, 30, 255}},
      {0, 1, {50, 100, 200, 255}, {30, 20, 10, 255}},
      {1, 1, {124, 124, 124, 255}, {18, 18, 18, 255}},
  };
  for (const Case& c : cases) {
    TestFrame t(32, 2, 1);
    t.frame->palette.grayscale = c.grayscale;
    t.setPixel(0, 0, {200, 100, 50, 255});
    t.setPixel(1, 0, {10, 20, 30, 255});
    // The answer is the number of colours found, 2, and not the 16 asked for; entries from 2 on
    // keep their filler.
    ASSERT_EQ(t.reduce(16, nullptr, c.swapRedBlue), 2);
    // The palette's order is the tree's: the darker colour lies in child 0 of the root.
    EXPECT_EQ(t.entry(0), c.second);
    EXPECT_EQ(t.entry(1), c.first);
    EXPECT_EQ(t.entry(2), (Colour{0x42, 0x43, 0x44, 0x45}));
    EXPECT_EQ(std::vector<uint8_t>(t.indices(), t.indices() + 2), (std::vector<uint8_t>{1, 0}));
  }
}

TEST(ColorReduction, MoreThan256ColoursAskedForGetTheQuantizersLimit) {
  // 300 distinct colours, one per pixel.
  TestFrame t(24, 300, 1);
  // The second byte is what keeps the colours distinct once the first one wraps: x = 3 gives 3, 0,
  // 21 and x = 259 gives 3, 128, 21.
  for (uint32_t x = 0; x < 300; ++x) t.setPixel(x, 0, {uint8_t(x % 256), uint8_t(x / 256 * 128), uint8_t(x * 7)});
  const int32_t colours = t.reduce(1000);
  EXPECT_GT(colours, 0);
  EXPECT_LE(colours, 256);
}

TEST(ColorReduction, SkipTransparentLeavesInvisiblePixelsOutOfThePaletteOfA32BitFrame) {
  struct Case {
    uint32_t bitCount;
    uint8_t skipTransparent;
    int32_t colours;
  } cases[] = {{32, 1, 1}, {32, 0, 2}, {24, 1, 2}};
  for (const Case& c : cases) {
    TestFrame t(c.bitCount, 4, 1);
    t.frame->palette.skipTransparent = c.skipTransparent;
    for (uint32_t x = 0; x < 4; ++x) t.setPixel(x, 0, x % 2 ? Colour{0, 0, 255, 0} : Colour{255, 0, 0, 255});
    EXPECT_EQ(t.reduce(2), c.colours) << c.bitCount << " bits, skip " << int(c.skipTransparent);
    EXPECT_EQ(t.entry(0), (Colour{255, 0, 0, 255}));
  }
}

TEST(ColorReduction, TheAlignRowsArgumentSetsTheNewRowLayout) {
  for (uint8_t alignRows : {0, 1}) {
    TestFrame t(24, 5, 2);
    // The frame starts with the opposite alignment to the argument, so mixing up the two settings
    // is noticed. An aligned source row takes 16 bytes; stepping by 15 would begin row 1 on a
    // padding byte of 0 and the first index would not be 255.
    t.frame->palette.alignRows = uint8_t(1 - alignRows);
    t.frame->palette.grayscale = 1;
    // The source layout follows the frame's own setting.
    const size_t stride = t.stride();
    for (size_t y = 0; y < 2; ++y) std::memset(t.pixels.data() + y * stride, y == 0 ? 0 : 255, 15);
    ASSERT_EQ(t.reduce(256, nullptr, 0, alignRows), 256);
    EXPECT_EQ(t.frame->palette.alignRows, alignRows);
    const size_t s8 = alignRows ? 8 : 5;
    EXPECT_EQ(t.indices()[4], 0);
    EXPECT_EQ(t.indices()[s8], 255) << "row 1 starts " << s8 << " bytes in";
  }
}

TEST(ColorReduction, NoColoursAtAllAreReadAsOne) {
  struct Case {
    uint32_t bitCount, maxColors;
    int32_t expected;
  } cases[] = {{24, 0, 1}, {24, 1, 1}, {32, 0, 1}, {8, 0, 2}, {8, 1, 2}};
  // A frame of 8 bits answers 2 even when one colour is asked for: the least index width is one
  // bit, and that holds two values.
  for (const Case& c : cases) {
    TestFrame t(c.bitCount, 64, 64);
    if (c.bitCount == 8) {
      for (size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = uint8_t(i);
    } else {
      fillPhotoLike(t);
    }
    EXPECT_EQ(t.reduce(c.maxColors), c.expected) << c.bitCount << " bits, " << c.maxColors;
    EXPECT_EQ(t.frame->bitCount, 8u);
    const uint8_t* indices = t.indices();
    // Each index has to point at an entry the reduction filled, so it must lie below the returned
    // count.
    for (size_t i = 0; i < 64 * 64; ++i) ASSERT_LT(indices[i], c.expected) << i;
  }
}

// ---------------------------------------------------------------------------------------------
// Tree path progress: -1, the quantizer's percents + 1, -2, all with total 100.

TEST(ColorReduction, TreePathOfASmallFrameReportsOnlyStartAndEnd) {
  TestFrame t(24, 10, 10);
  fillPhotoLike(t);
  Recording recording(t);
  ASSERT_GT(t.reduce(2, nullptr, 1), 0);
  // Small frames still report start and end on the tree path, while the gray path stays silent for
  // them.
  EXPECT_EQ(recording.positions(), (std::vector<int32_t>{-1, -2}));
  for (const test_host::ProgressReport& r : recording.recorder.reports()) {
    EXPECT_EQ(r, (test_host::ProgressReport{100, r.position, 0x5EED, 1, "Quantize..."}));
  }
}

TEST(ColorReduction, TreePathReportsClassificationThenReductionPercents) {
  // 640 x 480: four classification reports at rows 0, 120, 240 and 360.
  TestFrame t(24, 640, 480);
  fillPhotoLike(t);
  t.frame->palette.treeDepth = 8;  // enough colours for a pruning report every 1 % or so
  Recording recording(t);
  ASSERT_EQ(t.reduce(2), 2);
  const std::vector<int32_t> positions = recording.positions();
  // Guards the iterator arithmetic below: six fixed positions are read from the front and the end
  // report must follow them.
  ASSERT_GE(positions.size(), 7u);
  // Classification covers the first 30 percent. Row 120 of 480 is 7.5 percent, cut to 7 and
  // reported as 8; rows 240 and 360 give 15 and 22, reported as 16 and 23. Reduction then starts
  // at 30, reported as 31.
  EXPECT_EQ(std::vector<int32_t>(positions.begin(), positions.begin() + 6),
            (std::vector<int32_t>{-1, 1, 8, 16, 23, 31}));
  for (size_t i = 6; i + 1 < positions.size(); ++i) {
    EXPECT_GE(positions[i], positions[i - 1]) << i;
    EXPECT_LE(positions[i], 100) << i;
  }
  EXPECT_EQ(positions.back(), -2);
  for (const test_host::ProgressReport& r : recording.recorder.reports()) EXPECT_EQ(r.total, 100u);
}

TEST(ColorReduction, AStopOnTheTreePathEndsAfterTheEndReport) {
  struct Case {
    const char* name;
    int32_t stopAt;  // the first position at or above this is answered 0
    std::vector<int32_t> positions;
  } cases[] = {
      {"classification", 8, {-1, 1, 8, -2}},
      {"reduction", 31, {-1, 1, 8, 16, 23, 31, -2}},
  };
  for (const Case& c : cases) {
    TestFrame t(32, 640, 480);
    fillPhotoLike(t);
    t.frame->palette.treeDepth = 8;
    const FrameState before = stateOf(t);
    std::vector<int32_t> positions;
    expectWorkBufferGivenBack(640 * 480, [&] {
      Recording recording(t, [&](const test_host::ProgressReport& r) { return r.position >= c.stopAt; });
      EXPECT_EQ(t.reduce(2, nullptr, 1), -1) << c.name;
      positions = recording.positions();
    });
    // The end report comes even after a stop, and no position follows the stopped one except -2.
    EXPECT_EQ(positions, c.positions) << c.name;
    EXPECT_TRUE(stateOf(t) == before) << c.name;
  }
}

TEST(ColorReduction, AStopAtTheNothingToPruneReportStillLeavesTheQuantizedColours) {
  // Two colours in a 400 x 400 frame: classification reports at rows 0 and 200, then reduce
  // reports 100 once and does not act on the answer.
  TestFrame t(24, 400, 400);
  for (uint32_t y = 0; y < 400; ++y) {
    for (uint32_t x = 0; x < 400; ++x) t.setPixel(x, y, (x + y) % 2 ? Colour{0, 0, 255} : Colour{255, 0, 0});
  }
  Recording recording(t, [](const test_host::ProgressReport& r) { return r.position == 101; });
  FrameState before = stateOf(t);
  // An exchange of red and blue is requested, yet the call ends before that step, so entry 0 below
  // is still 255, 0, 0.
  EXPECT_EQ(t.reduce(2, nullptr, 1), -1);
  EXPECT_EQ(recording.positions(), (std::vector<int32_t>{-1, 1, 16, 101, -2}));
  // The quantizer's colours, in tree order and without the exchange of red and blue.
  EXPECT_EQ(t.entry(0), (Colour{255, 0, 0, 255}));
  EXPECT_EQ(t.entry(1), (Colour{0, 0, 255, 255}));
  FrameState after = stateOf(t);
  // The palette has changed and is left out of the comparison; depth, size, ownership and buffer
  // must be the old ones.
  before.entries.clear();
  after.entries.clear();
  EXPECT_TRUE(after == before);
}

// ---------------------------------------------------------------------------------------------
// Failures that leave the frame as it was.

TEST(ColorReduction, AnIndexedReductionWithoutMemoryForDitheringLeavesTheFrame) {
  TestFrame t(8, 4096, 4096);
  t.frame->palette.dither = 1;
  Recording recording(t);
  const FrameState before = stateOf(t);
  // The size has to equal the request for two rows of error cells exactly. A change of the width
  // or of the cell layout must be made here too, or no allocation matches.
  faults::RefusedNew failing({1, true, 2 * 4096 * sizeof(DitherErrorCell)});
  expectWorkBufferGivenBack(4096 * 4096, [&] { EXPECT_EQ(t.reduce(2), 2); });
  // One refusal for each of the two runs. This also proves that the failure was reached, since the
  // answer 2 is the same as after a successful reduction.
  EXPECT_EQ(failing.refused(), 2u);
  EXPECT_TRUE(stateOf(t) == before);
  EXPECT_TRUE(recording.positions().empty());
}

TEST(ColorReduction, ANodeBlockThatCannotBeAllocatedFailsTheReduction) {
  struct Case {
    const char* name;
    uint32_t bitCount, maxColors;
    uint64_t blocks;  // node blocks allocated before the allocations fail
  } cases[] = {
      {"true colour, no root", 32, 2, 0},
      {"true colour, while classifying", 24, 256, 1},
      {"indexed, sixteen colours", 8, 16, 0},
  };
  for (const Case& c : cases) {
    TestFrame t(c.bitCount, 2048, 2048);
    t.frame->palette.treeDepth = 8;
    if (c.bitCount == 8) {
      // 7 is odd, so i * 7 passes through all 256 byte values and each palette entry is used.
      for (size_t i = 0; i < t.pixels.size(); ++i) t.pixels[i] = uint8_t(i * 7);
      for (int i = 0; i < 256; ++i) std::memcpy(t.frame->palette.entries[i], Colour{uint8_t(i), 0, 0, 255}.data(), 4);
    } else {
      fillPhotoLike(t);
    }
    const FrameState before = stateOf(t);
    expectWorkBufferGivenBack(2048 * 2048, [&] {
      // Created inside the call so that both runs count from zero. With blocks = 1 the first node
      // block is granted and the second refused, which falls into classification.
      faults::RefusedNew refusal({c.blocks + 1, true, sizeof(NodeBlock)});
      EXPECT_EQ(t.reduce(c.maxColors), -1) << c.name;
    });
    EXPECT_TRUE(stateOf(t) == before) << c.name;
  }
}

TEST(ColorReduction, AContainerFailureWhileBuildingTheMessagePassesOn) {
  for (const char* caption : {static_cast<const char*>(nullptr), "caption"}) {
    TestFrame t(24, 4096, 4096);
    t.frame->palette.grayscale = 1;
    Recording recording(t);
    const FrameState before = stateOf(t);
    expectWorkBufferGivenBack(4096 * 4096, [&] {
      // Every string starts with a block of 64 characters.
      faults::RefusedNew failing({1, true, 64});
      // The exception leaves reduceColors, so the index buffer must be released on that way out as
      // well. A null caption also needs a string for the message, hence both cases.
      EXPECT_THROW(t.reduce(256, caption), gen::genlib_out_of_memory);
    });
    EXPECT_TRUE(stateOf(t) == before);
    EXPECT_TRUE(recording.positions().empty());
  }
}

// ---------------------------------------------------------------------------------------------

// Peak resident memory since the last reset, in KiB (Linux); -1 elsewhere.
long peakResidentKiB(bool reset) {
#if defined(__linux__)
  if (reset) {
    FILE* clear = std::fopen("/proc/self/clear_refs", "w");
    if (clear == nullptr) return -1;
    // On Linux, writing 5 resets the peak to the present resident size, so a later VmHWM covers
    // what happened since.
    std::fputs("5", clear);
    std::fclose(clear);
  }
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
  }
  std::fclose(status);
  return kib;
#else
  (void)reset;
  return -1;
#endif
}

TEST(ColorReduction, ATwelveMegapixelPhotoIsReducedWithinBoundedMemory) {
  // The save's case on a large photo: two gray colours, dithered, with the deepest tree, whose
  // node count the quantizer's limit keeps bounded.
  TestFrame t(32, 4000, 3000);
  fillPhotoLike(t);
  t.frame->palette.dither = 1;
  t.frame->palette.grayscale = 1;
  t.frame->palette.treeDepth = 8;
  Recording recording(t);
  // The reset follows the filling of the 48 MB source, so those pages are already part of the base
  // and the difference shows the reduction's own use.
  const long before = peakResidentKiB(true);
  ASSERT_EQ(t.reduce(2, nullptr, 1, 1), 2);
  const long peak = peakResidentKiB(false);
  EXPECT_EQ(t.frame->bitCount, 8u);
  EXPECT_EQ(t.entry(0), (Colour{255, 255, 255, 255}));
  EXPECT_EQ(t.entry(1), (Colour{0, 0, 0, 255}));
  size_t black = 0;
  // The indices are 0 or 1, so their sum counts the black pixels. A width of 4000 is a multiple of
  // 4, so aligned rows add no padding bytes. Bounds on both sides require that both colours occur.
  for (size_t i = 0; i < size_t(4000) * 3000; ++i) black += t.indices()[i];
  EXPECT_GT(black, 0u);
  EXPECT_LT(black, size_t(4000) * 3000);
  EXPECT_EQ(recording.positions().front(), -1);
  EXPECT_EQ(recording.positions().back(), -2);
  if (before >= 0 && peak >= 0) {
    // The index buffer (12 MB) and the tree; without the node limit the tree alone would take
    // several hundred megabytes for this many colours.
    EXPECT_LT(peak - before, 200L * 1024) << "peak grew by " << (peak - before) << " KiB";
  }
}

}  // namespace
