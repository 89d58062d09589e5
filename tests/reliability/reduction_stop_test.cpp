// The colour reduction stopped by the host at each of its progress reports in turn, on every
// path: the gray conversion and the tree quantizer report and honour a stop, the indexed path
// makes no report. A stopped reduction answers -1, leaves the frame's pixels and depth (and,
// but for the documented exception, its palette) as they were, and gives its work buffer back.
// The core is linked directly; on Linux its page calls are wrapped, so that the pages still
// mapped can be counted.
#include <gtest/gtest.h>

#include <cstring>
#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "frames.h"
#include "test_host.h"
#if defined(LORQ_PAGE_COUNTING)
#include "faults/fault_control.h"
#endif

namespace {

using namespace testing_support;
using namespace reliability;
using testing_support::BitPicture;

using Reports = std::vector<test_host::ProgressReport>;

// Page blocks the core mapped and did not release; only counted where the page calls are wrapped.
#if defined(LORQ_PAGE_COUNTING)
constexpr bool kPagesCounted = true;
int64_t pagesInUse() { return LorqFaultsPagesInUse(); }
#else
constexpr bool kPagesCounted = false;
int64_t pagesInUse() { return 0; }
#endif

struct Path {
  const char* name;
  uint32_t bits;
  uint8_t grayscale;
  uint32_t maxColors;
};

void PrintTo(const Path& path, std::ostream* out) { *out << path.name; }

// 640 x 480 pixels: progress intervals of 120 rows, and 4 steps of the quantizer's classification.
const Path kPaths[] = {
    {"GrayOf24Bits", 24, 1, 256}, {"GrayOf32Bits", 32, 1, 256},   {"TreeOf24Bits", 24, 0, 2},
    {"TreeOf32Bits", 32, 0, 2},   {"TreeOf32BitsGray", 32, 1, 2}, {"Tree256Of24Bits", 24, 0, 256},
};

const BitPicture& picture() {
  static const BitPicture p = patternPicture(640, 480, 13);
  return p;
}

struct Reduction {
  int32_t result;
  Reports reports;
  bool pixelsReplaced;
  uint32_t bitCount;
  bool paletteChanged;
  int64_t pagesHeld;  // pages mapped by the call and still held when it ends
};

Reduction reduceStoppingAt(const Path& path, uint32_t stopAt) {
  SaveDocument document(path.bits == 8 ? twoGrayIndexedFrame(picture()) : colourfulFrame(path.bits, picture()));
  ImageFrame& frame = document.frame();
  frame.palette.grayscale = path.grayscale;
  frame.palette.dither = 1;
  frame.palette.progress = &host::hostProgress;
  frame.palette.progressData = 0x7007;
  const void* original = frame.pixels;
  uint8_t paletteBefore[256][4];
  std::memcpy(paletteBefore, frame.palette.entries, sizeof paletteBefore);
  const int64_t pagesBefore = pagesInUse();

  test_host::ProgressRecorder recorder(stopAt);
  Reduction run{};
  run.result = frame.reduceColors(path.maxColors, nullptr, 1, 1);
  run.reports = recorder.reports();
  run.pixelsReplaced = frame.pixels != original;
  run.bitCount = frame.bitCount;
  run.paletteChanged = std::memcmp(paletteBefore, frame.palette.entries, sizeof paletteBefore) != 0;
  run.pagesHeld = pagesInUse() - pagesBefore;
  if (run.pixelsReplaced) frame.ownsPixels = 1;  // the new pages go with the frame
  return run;
}

Reports firstReports(const Reports& reports, size_t count) {
  return Reports(reports.begin(), reports.begin() + long(count));
}

uint64_t gReportsWalked = 0;

class ReductionStops : public ::testing::TestWithParam<Path> {
 public:
  static void TearDownTestSuite() { std::cout << "reduction reports walked: " << gReportsWalked << "\n"; }
};

TEST_P(ReductionStops, AtEachReportTheReductionEndsAsItsPathSays) {
  const Path& path = GetParam();
  const bool grayPath = path.grayscale && path.maxColors == 256;
  const int64_t pagesAtStart = pagesInUse();
  const Reduction clean = reduceStoppingAt(path, 0);
  ASSERT_NE(clean.result, -1);
  ASSERT_TRUE(clean.pixelsReplaced);
  ASSERT_GE(clean.reports.size(), 4u);
  if (kPagesCounted) {
    EXPECT_EQ(clean.pagesHeld, 1) << "the work buffer became the frame's pixels";
  }
  const Reports& all = clean.reports;
  size_t reductionReports = 0;
  for (const test_host::ProgressReport& r : all) reductionReports += (r.position >= 31 && r.position <= 101) ? 1 : 0;

  for (uint32_t k = 1; k <= all.size(); ++k) {
    const test_host::ProgressReport& stopped = all[k - 1];
    SCOPED_TRACE("stop at report " + std::to_string(k) + ", position " + std::to_string(stopped.position));
    const Reduction run = reduceStoppingAt(path, k);
    ++gReportsWalked;
    if (stopped.position == -1 || stopped.position == -2) {
      EXPECT_EQ(run.result, clean.result) << "the answer to the start and end reports is not looked at";
      EXPECT_EQ(run.reports, all);
      EXPECT_TRUE(run.pixelsReplaced);
      continue;
    }
    EXPECT_EQ(run.result, -1);
    EXPECT_FALSE(run.pixelsReplaced);
    EXPECT_EQ(run.bitCount, path.bits);
    if (kPagesCounted) {
      EXPECT_EQ(run.pagesHeld, 0) << "the work buffer is given back";
    }
    if (grayPath) {
      EXPECT_EQ(run.reports, firstReports(all, k)) << "the gray path ends at once, without an end report";
      EXPECT_FALSE(run.paletteChanged) << "the gray ramp is written after the last row";
    } else {
      Reports expected = firstReports(all, k);
      expected.push_back(all.back());  // the end report
      EXPECT_EQ(run.reports, expected);
      // A stop at the single report of a reduction with nothing to prune is not acted on by the
      // quantizer: the colours are already defined when the driver sees the latched stop.
      if (!(stopped.position == 101 && reductionReports == 1)) {
        EXPECT_FALSE(run.paletteChanged);
      }
    }
  }
  EXPECT_EQ(pagesInUse(), pagesAtStart) << "every frame released the pages it was given";
}

INSTANTIATE_TEST_SUITE_P(BothPaths, ReductionStops, ::testing::ValuesIn(kPaths),
                         [](const ::testing::TestParamInfo<Path>& test) { return std::string(test.param.name); });

TEST(ReductionStops, TheIndexedPathMakesNoReport) {
  for (uint32_t maxColors : {2u, 16u}) {
    const Reduction run = reduceStoppingAt({"Indexed", 8, 0, maxColors}, 1);
    EXPECT_EQ(run.result, int32_t(maxColors));
    EXPECT_TRUE(run.reports.empty());
  }
}

}  // namespace
