// Every fault that the host's callbacks can hand the filter, walked call by call through the
// module as a host loads it: allocPixels giving none; memAlloc / memRealloc giving none at each
// call of a memory save; progress answering 0 at each report in turn of a load and of saves that
// reduce their frame by each path. Every run ends with its result code, the documented frame and
// document, and every buffer released exactly once (the host's counts balance).
#include <gtest/gtest.h>

#include <iostream>
#include <ostream>
#include <string>
#include <vector>

#include "reliability_cases.h"

namespace {

using namespace testing_support;
using namespace reliability;

// Fault points walked, by kind, told at the end of the program.
struct Walked {
  uint64_t pixelCalls = 0, memoryCalls = 0, loadReports = 0, saveReports = 0;
};
Walked gWalked;

class TellWalked : public ::testing::Environment {
 public:
  void TearDown() override {
    std::cout << "callback fault points walked: allocPixels " << gWalked.pixelCalls << ", memory calls "
              << gWalked.memoryCalls << ", load reports " << gWalked.loadReports << ", save reports "
              << gWalked.saveReports << "\n";
  }
};
const auto* const kTellWalked = ::testing::AddGlobalTestEnvironment(new TellWalked);

// ---------------------------------------------------------------- allocPixels

struct PixelCase {
  Format format;
  Input input;
  bool holdsAFrame;  // the document already has a frame, which must stay as the only one
};

TEST(AllocPixelsGivesNone, TheLoadAnswersOmemAndEndsWithOneFreePixelsOfNone) {
  const BitPicture picture = patternPicture(21, 9, 5);
  for (const Format& format : bothFormats()) {
    for (Input input : {Input::File, Input::Memory}) {
      for (bool holdsAFrame : {false, true}) {
        SCOPED_TRACE(std::string(format.name) + " from " + inputName(input) + (holdsAFrame ? ", second frame" : ""));
        test_host::pixelCounts().reset();
        {
          LoadingDocument document(format.id);
          if (holdsAFrame) {
            ASSERT_EQ(code(loadInto(document, input, fileOf(format, picture))), "RCOK");
          }
          test_host::pixelCounts().reset();
          test_host::pixelCounts().refusals.arm({1});
          EXPECT_EQ(code(loadInto(document, input, fileOf(format, picture))), "OMEM");
          ++gWalked.pixelCalls;
          const test_host::PixelRequest asked = test_host::lastPixelRequest();
          EXPECT_EQ(asked.width, picture.width);
          EXPECT_EQ(asked.height, picture.height);
          EXPECT_EQ(asked.bitsPerPixel, 32u);
          EXPECT_EQ(test_host::pixelCounts().calls, 1u);
          EXPECT_EQ(test_host::pixelCounts().nullReleases, 1u) << "freePixels(none), as every load ends";
          EXPECT_EQ(test_host::pixelCounts().releases, 0u);
          EXPECT_EQ(document.frameCount(), holdsAFrame ? 1u : 0u);
          if (holdsAFrame) {
            EXPECT_EQ(document.pixels(0), format.pixels(picture)) << "the frame already there is untouched";
          }
        }
        test_host::pixelCounts().reset();
      }
    }
  }
}

// ---------------------------------------------------------------- memAlloc and memRealloc

struct MemoryCase {
  Format format;
  uint32_t bits;
  bool onward;  // refuse every call from the n-th, not the n-th alone
};

void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.format.name << " of " << c.bits << " bits"; }

std::string memoryCaseName(const ::testing::TestParamInfo<MemoryCase>& info) {
  return std::string(info.param.format.name) + "Of" + std::to_string(info.param.bits) + "Bits" +
         (info.param.onward ? "FromTheNth" : "TheNthAlone");
}

std::vector<MemoryCase> memoryCases() {
  std::vector<MemoryCase> all;
  for (const Format& format : bothFormats()) {
    for (uint32_t bits : {1u, 32u}) {
      for (bool onward : {false, true}) all.push_back({format, bits, onward});
    }
  }
  return all;
}

class MemoryCallbacksGiveNone : public ::testing::TestWithParam<MemoryCase> {};

// Small blocks (16 bytes, growing by 16) make a memory save call memAlloc once and memRealloc
// many times; each call in turn gives none.
TEST_P(MemoryCallbacksGiveNone, AtEachCallTheSaveAnswersWerrAndEveryBlockIsReleased) {
  const MemoryCase& c = GetParam();
  const BitPicture picture = patternPicture(40, 24, 9);
  constexpr uint32_t kBlockStep = 16;

  test_host::memoryCounts().reset();
  const size_t firstRequest = test_host::memoryRequests().size();
  Bytes wanted;
  {
    SaveDocument clean(frameFromPicture(c.bits, picture));
    const Saved out = saveThrough(*loadedFilter(), clean, c.format.id, Output::HostBlock, "", 1, kBlockStep);
    ASSERT_EQ(code(out.result), "RCOK");
    wanted = out.bytes;
  }
  const uint64_t calls = test_host::memoryCounts().calls;
  const std::vector<uint32_t> requests = test_host::memoryRequests();
  const std::vector<uint32_t> sizes(requests.begin() + long(firstRequest), requests.end());
  ASSERT_GT(calls, 3u) << "the walk needs growth";
  ASSERT_EQ(sizes.size(), calls);

  for (uint64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE("call " + std::to_string(n) + " of " + std::to_string(calls));
    ++gWalked.memoryCalls;
    test_host::memoryCounts().reset();
    test_host::memoryCounts().refusals.arm({n, c.onward});
    SaveDocument document(frameFromPicture(c.bits, picture));
    const Saved out = saveThrough(*loadedFilter(), document, c.format.id, Output::HostBlock, "", 1, kBlockStep);
    EXPECT_EQ(code(out.result), "WERR");
    EXPECT_EQ(test_host::memoryCounts().calls, n) << "nothing is asked after the refusal";
    EXPECT_EQ(document.doc()->memData, nullptr) << "a refused block leaves the host no block";
    // A growth is asked for when the block is full: the bytes written so far are the size of the
    // block granted last.
    EXPECT_EQ(document.doc()->memSize, n == 1 ? 0u : sizes[n - 2]);
    EXPECT_EQ(test_host::memoryCounts().outstanding(), 0) << "the block held before the refusal is released";
    EXPECT_EQ(document.frame().bitCount, c.bits == 1 ? 1u : 8u) << "the reduction does not depend on the output";
    if (::testing::Test::HasFailure()) break;
  }
  test_host::memoryCounts().reset();
}

INSTANTIATE_TEST_SUITE_P(EachCall, MemoryCallbacksGiveNone, ::testing::ValuesIn(memoryCases()), memoryCaseName);

// ---------------------------------------------------------------- progress answering 0

using Reports = std::vector<test_host::ProgressReport>;

Reports firstReports(const Reports& reports, size_t count) {
  return Reports(reports.begin(), reports.begin() + long(count < reports.size() ? count : reports.size()));
}

bool isStartOrEnd(const test_host::ProgressReport& report) { return report.position == -1 || report.position == -2; }

// Large enough for reports (640 x 480 pixels give an interval of 120 rows), small enough to be
// walked report by report.
constexpr uint32_t kWidth = 640;
constexpr uint32_t kHeight = 480;

const BitPicture& largePicture() {
  static const BitPicture picture = patternPicture(kWidth, kHeight, 11);
  return picture;
}

struct LoadRun {
  uint32_t result;
  Reports reports;
  uint32_t frames;
  int64_t pixelsOutstanding;  // host buffers not released, with the document still alive
  uint64_t pixelReleases;
};

LoadRun loadStoppingAt(const Format& format, Input input, uint32_t stopAt) {
  test_host::pixelCounts().reset();
  LoadingDocument document(format.id);
  document.enableProgress(0x5150);
  test_host::ProgressRecorder recorder(stopAt);
  const uint32_t result = loadInto(document, input, fileOf(format, largePicture()));
  return {result, recorder.reports(), document.frameCount(), test_host::pixelCounts().outstanding(),
          test_host::pixelCounts().releases};
}

class ProgressStopsALoad : public ::testing::TestWithParam<FormatAndInput> {};

// WBMP reports its rows (-1, rows 0, 120, 240, 360, -2); OTB makes no report. A stop asked at each
// report in turn, and at one past the last, which never comes.
TEST_P(ProgressStopsALoad, AtEachRowReportIsUsraWithTheBufferReleasedOnce) {
  const Format& format = std::get<0>(GetParam());
  const Input input = std::get<1>(GetParam());
  const LoadRun clean = loadStoppingAt(format, input, 0);
  ASSERT_EQ(code(clean.result), "RCOK");
  ASSERT_EQ(clean.reports.size(), format.id == WBM ? 6u : 0u);
  for (uint32_t k = 1; k <= clean.reports.size() + 1; ++k) {
    SCOPED_TRACE("stop at report " + std::to_string(k));
    const LoadRun run = loadStoppingAt(format, input, k);
    ++gWalked.loadReports;
    if (k > clean.reports.size() || isStartOrEnd(clean.reports[k - 1])) {
      EXPECT_EQ(code(run.result), "RCOK") << "the answer to the start and end reports is not looked at";
      EXPECT_EQ(run.reports, clean.reports);
      EXPECT_EQ(run.frames, 1u);
      EXPECT_EQ(run.pixelsOutstanding, 1) << "the frame's buffer";
    } else {
      EXPECT_EQ(code(run.result), "USRA");
      EXPECT_EQ(run.reports, firstReports(clean.reports, k)) << "no report after the stop";
      EXPECT_EQ(run.frames, 0u);
      EXPECT_EQ(run.pixelsOutstanding, 0);
      EXPECT_EQ(run.pixelReleases, 1u);
    }
  }
  test_host::pixelCounts().reset();
}

INSTANTIATE_TEST_SUITE_P(BothFormatsAndInputs, ProgressStopsALoad, bothFormatsAndInputs(), formatAndInputName);

struct SaveRun {
  uint32_t result;
  Reports reports;
  Bytes bytes;
  uint32_t bitCount;
  bool pixelsReplaced;
  uint8_t ownsPixels;
};

FrameData largeFrame(uint32_t bits) {
  if (bits >= 24) return colourfulFrame(bits, largePicture());
  if (bits == 8) return twoGrayIndexedFrame(largePicture());
  return frameFromPicture(bits, largePicture());
}

SaveRun saveStoppingAt(const Format& format, uint32_t bits, uint32_t stopAt) {
  test_host::memoryCounts().reset();
  SaveRun run{};
  {
    SaveDocument document(largeFrame(bits));
    document.document().enableProgress(0x5150);
    const void* original = document.frame().pixels;
    test_host::ProgressRecorder recorder(stopAt);
    const Saved out = saveThrough(*loadedFilter(), document, format.id, Output::HostBlock, "");
    run = {out.result,
           recorder.reports(),
           out.bytes,
           document.frame().bitCount,
           document.frame().pixels != original,
           document.frame().ownsPixels};
  }
  EXPECT_EQ(test_host::memoryCounts().outstanding(), 0);
  return run;
}

struct SaveCase {
  Format format;
  uint32_t bits;
};

std::vector<SaveCase> saveCases() {
  std::vector<SaveCase> all;
  for (const Format& format : bothFormats()) {
    for (uint32_t bits : saveDepths()) all.push_back({format, bits});
  }
  return all;
}

void PrintTo(const SaveCase& c, std::ostream* out) { *out << c.format.name << " of " << c.bits << " bits"; }

class ProgressStopsASave : public ::testing::TestWithParam<SaveCase> {};

// The reports of a save: "preparing..." (-1), the tree quantizer's "Quantize..." reports (-1,
// percents, -2) for true colour -- the indexed path makes none --, then "saving..." rows and -2.
TEST_P(ProgressStopsASave, AtEachReportTheSaveEndsAsTheStoppedWorkSays) {
  const SaveCase& c = GetParam();
  const bool otb = c.format.id == OTA;
  const size_t header = 6;  // OTB: 16-bit sizes; WBMP: 640 and 480 as 85 00 and 83 60
  const size_t rowBytes = (kWidth + 7) / 8;
  const SaveRun clean = saveStoppingAt(c.format, c.bits, 0);
  ASSERT_EQ(code(clean.result), "RCOK");
  ASSERT_EQ(clean.bytes.size(), header + rowBytes * kHeight);
  size_t quantizeReports = 0;
  for (const test_host::ProgressReport& report : clean.reports)
    quantizeReports += report.message == "Quantize..." ? 1 : 0;
  EXPECT_EQ(quantizeReports > 0, c.bits >= 24) << "only the tree path reports";

  for (uint32_t k = 1; k <= clean.reports.size(); ++k) {
    const test_host::ProgressReport& stopped = clean.reports[k - 1];
    SCOPED_TRACE("stop at report " + std::to_string(k) + ": " + stopped.message + " " +
                 std::to_string(stopped.position));
    const SaveRun run = saveStoppingAt(c.format, c.bits, k);
    ++gWalked.saveReports;
    if (isStartOrEnd(stopped)) {
      EXPECT_EQ(code(run.result), "RCOK") << "the answer to a start or end report is not looked at";
      EXPECT_EQ(run.reports, clean.reports);
      EXPECT_EQ(run.bytes, clean.bytes);
    } else if (stopped.message == "saving...") {
      EXPECT_EQ(code(run.result), "USRA");
      Reports expected = firstReports(clean.reports, k);
      expected.push_back(clean.reports.back());  // the end report follows the stop
      EXPECT_EQ(run.reports, expected);
      const size_t rowsWritten = size_t(stopped.position - 1);
      EXPECT_EQ(run.bytes, Bytes(clean.bytes.begin(), clean.bytes.begin() + long(header + rowsWritten * rowBytes)));
      EXPECT_EQ(run.bitCount, c.bits == 1 ? 1u : 8u);
    } else {
      // A stop inside the reduction: it ends with its own end report and fails; the save answers
      // IERR at once, and the frame keeps its pixels.
      EXPECT_EQ(code(run.result), "IERR");
      Reports expected = firstReports(clean.reports, k);
      expected.push_back(test_host::ProgressReport{100, -2, 0x5150, 1, "Quantize..."});
      EXPECT_EQ(run.reports, expected);
      EXPECT_EQ(run.bytes, Bytes(clean.bytes.begin(), clean.bytes.begin() + (otb ? long(header) : 0)))
          << "OTB writes its header before the reduction, WBMP after";
      EXPECT_EQ(run.bitCount, c.bits);
      EXPECT_FALSE(run.pixelsReplaced);
      EXPECT_EQ(run.ownsPixels, 0);
    }
    if (::testing::Test::HasFailure()) break;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, ProgressStopsASave, ::testing::ValuesIn(saveCases()),
                         [](const ::testing::TestParamInfo<SaveCase>& test) {
                           return std::string(test.param.format.name) + "Of" + std::to_string(test.param.bits) + "Bits";
                         });

}  // namespace
