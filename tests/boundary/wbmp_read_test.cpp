// WBMP information and loads through the exports, from a file and from memory.
#include <gtest/gtest.h>

#include <vector>

#include "image_bytes.h"
#include "loaded_filter.h"
#include "test_host.h"

namespace {

using namespace testing_support;

// Runs the same WBMP checks with the bytes given as a file and as memory, so both inputs must give
// the same answers, the file time aside. Tests build a byte sequence, pass it to loadInto or
// readInfo, and compare the four-letter result code with what the document or record then holds.
// Pixel-buffer calls are counted in the test host, whose counters are shared between loads: SetUp
// clears them before each test, and a test that counts per load must clear them again itself.
class WbmpRead : public ::testing::TestWithParam<Input> {
 protected:
  // A failed ASSERT here keeps the test body from running, so no test goes on without the filter.
  void SetUp() override {
    ASSERT_NE(loadedFilter(), nullptr);
    test_host::pixelCounts().reset();
  }
  Input input() const { return GetParam(); }
};

// The bytes are two zero header bytes, width 8, height 1 and one row. 0xA5 is 10100101, read from
// the highest bit down with 1 as white, which gives the eight pixels expected below.
TEST_P(WbmpRead, OneRowOfEightPixels) {
  LoadingDocument document(WBM);
  ASSERT_EQ(code(loadInto(document, input(), {0x00, 0x00, 0x08, 0x01, 0xA5})), "RCOK");
  ASSERT_EQ(document.frameCount(), 1u);
  const ImageFrame& frame = document.frame(0);
  EXPECT_EQ(frame.width, 8u);
  EXPECT_EQ(frame.height, 1u);
  EXPECT_EQ(frame.bitCount, 32u);
  EXPECT_EQ(frame.ownsPixels, 0) << "the host's buffer stays the host's";
  EXPECT_EQ(document.pixels(0),
            (std::vector<uint32_t>{kWhite, kBlack, kWhite, kBlack, kBlack, kWhite, kBlack, kWhite}));
  const test_host::PixelRequest request = test_host::lastPixelRequest();
  EXPECT_EQ(request.width, 8u);
  EXPECT_EQ(request.height, 1u);
  EXPECT_EQ(request.bitsPerPixel, 32u);
  EXPECT_EQ(request.fourth, 1u);
  // After a successful load the buffer belongs to the frame, so the one release call made carries
  // a null pointer and no real buffer is counted as released.
  EXPECT_EQ(test_host::pixelCounts().nullReleases.load(), 1u) << "the closing release gets none";
  EXPECT_EQ(test_host::pixelCounts().releases.load(), 0u);
}

TEST_P(WbmpRead, RowsStartOnByteBoundariesAndIgnoreTheirUnusedBits) {
  // These widths leave 7, 1, 7, 6 and 7 unused bits in the last byte of a row; 9, for example,
  // takes two bytes and uses one bit of the second.
  for (uint32_t width : {1u, 7u, 9u, 10u, 17u}) {
    const BitPicture picture = patternPicture(width, 5, width);
    LoadingDocument document(WBM);
    // Unused bits all set: a row that borrowed them from the next would show it.
    ASSERT_EQ(code(loadInto(document, input(), wbmpFile(picture, 0xFF))), "RCOK") << width;
    EXPECT_EQ(document.pixels(0), wbmpPixels(picture)) << width;
  }
}

TEST_P(WbmpRead, SizesAreMultiByteIntegersWithLeadingEmptyGroupsAllowed) {
  const BitPicture picture = patternPicture(128, 2);
  const Bytes rows = packRows(picture);
  // Each byte carries seven bits, and its high bit says that another follows: 0x81 0x00 is 1 * 128
  // + 0 = 128. The leading 0x80 bytes add only zero bits, so the longer form has the same value.
  for (const Bytes& width : {Bytes{0x81, 0x00}, Bytes{0x80, 0x80, 0x81, 0x00}}) {
    LoadingDocument document(WBM);
    ASSERT_EQ(code(loadInto(document, input(), Bytes{0, 0} + width + Bytes{0x02} + rows)), "RCOK");
    EXPECT_EQ(document.frame(0).width, 128u);
    EXPECT_EQ(document.pixels(0), wbmpPixels(picture));
  }
}

TEST_P(WbmpRead, BytesAfterTheLastRowAreIgnored) {
  const BitPicture picture = patternPicture(12, 3);
  LoadingDocument document(WBM);
  ASSERT_EQ(code(loadInto(document, input(), wbmpFile(picture) + Bytes{0x12, 0x34, 0x56})), "RCOK");
  EXPECT_EQ(document.pixels(0), wbmpPixels(picture));
}

TEST_P(WbmpRead, InformationTellsTheHeader) {
  const Bytes file = wbmpFile(patternPicture(300, 2));
  InfoRecord info;
  ASSERT_EQ(code(readInfo(input(), WBM, file, &info)), "RCOK");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->formatId, WBM);
  EXPECT_EQ(info->width, 300u);
  EXPECT_EQ(info->height, 2u);
  // The record tells the file's own depth of one bit, while a loaded frame has 32.
  EXPECT_EQ(info->bitCount, 1u);
  EXPECT_EQ(info->fileSize, file.size());
  EXPECT_STREQ(info->description, "Wireless Mono Bitmap");
  // Bytes in memory have no modification time, so the field stays 0.
  if (input() == Input::Memory) {
    EXPECT_EQ(info->fileTime, 0u);
  } else {
    EXPECT_GT(info->fileTime, 1500000000u) << "the file's modification time";
  }
}

TEST_P(WbmpRead, InformationAcceptsAZeroSizeThatTheLoadRefuses) {
  InfoRecord info;
  ASSERT_EQ(code(readInfo(input(), WBM, {0x00, 0x00, 0x00, 0x05}, &info)), "RCOK");
  EXPECT_EQ(info->width, 0u);
  EXPECT_EQ(info->height, 5u);
  for (const Bytes& header : {Bytes{0x00, 0x00, 0x00, 0x05}, Bytes{0x00, 0x00, 0x05, 0x00}}) {
    LoadingDocument document(WBM);
    // The eight bytes after the header make sure that the zero size is what gets refused, not a
    // lack of row data.
    EXPECT_EQ(code(loadInto(document, input(), header + Bytes(8, 0xFF))), "BADI");
    EXPECT_EQ(test_host::pixelCounts().calls.load(), 0u) << "nothing allocated";
  }
}

// Information failures: each leaves the record in the host's place, as far as it was filled.
TEST_P(WbmpRead, InformationFailures) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"a single byte", {0x00}},
      {"extension headers announced", {0x00, 0x80, 0x08, 0x01, 0xA5}},
      {"another fixed-header value", {0x00, 0x01, 0x08, 0x01, 0xA5}},
      {"another type", {0x01, 0x00, 0x08, 0x01, 0xA5}},
      {"the width runs into the end", {0x00, 0x00, 0x81}},
      {"the height runs into the end", {0x00, 0x00, 0x08, 0x80, 0x80}},
      {"no height", {0x00, 0x00, 0x08}},
  };
  for (const Case& c : cases) {
    InfoRecord info;
    EXPECT_EQ(code(readInfo(input(), WBM, c.bytes, &info)), "BADI") << c.what;
    ASSERT_TRUE(info) << c.what;
    EXPECT_EQ(info->formatId, WBM) << c.what;
    // This holds even where the width byte 0x08 was readable and only the height failed: neither
    // size is stored until both have been read.
    EXPECT_EQ(info->width, 0u) << c.what;
    EXPECT_EQ(info->height, 0u) << c.what;
    EXPECT_EQ(info->bitCount, 0u) << c.what << ": construction values";
    EXPECT_EQ(info->description, nullptr) << c.what;
  }
}

// Load failures before the buffer: nothing allocated, no frame.
TEST_P(WbmpRead, HeaderFailuresOfTheLoad) {
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"a single byte", {0x00}},
      {"extension headers announced", {0x00, 0x80, 0x08, 0x01, 0xA5}},
      {"another type", {0x02, 0x00, 0x08, 0x01, 0xA5}},
      {"the width runs into the end", {0x00, 0x00, 0x81}},
      {"the height runs into the end", {0x00, 0x00, 0x08, 0x80}},
      {"zero width", {0x00, 0x00, 0x00, 0x01, 0xFF}},
      {"zero height", {0x00, 0x00, 0x08, 0x00, 0xFF}},
  };
  for (const Case& c : cases) {
    LoadingDocument document(WBM);
    EXPECT_EQ(code(loadInto(document, input(), c.bytes)), "BADI") << c.what;
    EXPECT_EQ(document.frameCount(), 0u) << c.what;
    // The counters are not cleared inside the loop, so this covers the earlier cases too.
    EXPECT_EQ(test_host::pixelCounts().calls.load(), 0u) << c.what;
  }
}

TEST_P(WbmpRead, RowsCutShortReleaseTheBufferOnce) {
  const Bytes file = wbmpFile(patternPicture(20, 4));
  // A row of 20 pixels takes 3 bytes, so four rows take 12. The cuts leave the last row
  // incomplete, drop it whole, or leave no row data at all.
  for (size_t missing : {size_t(1), size_t(3), size_t(12)}) {
    // The counts below are for a single load, so each pass starts from zero.
    test_host::pixelCounts().reset();
    LoadingDocument document(WBM);
    EXPECT_EQ(code(loadInto(document, input(), withoutLast(file, missing))), "BADI") << missing;
    EXPECT_EQ(document.frameCount(), 0u);
    // Even with all 12 row bytes gone the buffer is allocated, because that happens before the
    // rows are read.
    EXPECT_EQ(test_host::pixelCounts().allocations.load(), 1u);
    EXPECT_EQ(test_host::pixelCounts().releases.load(), 1u);
    EXPECT_EQ(test_host::pixelCounts().nullReleases.load(), 0u);
  }
}

TEST_P(WbmpRead, ABufferTheHostCannotGiveAnswersOmem) {
  // Refuses the first buffer request, the only one this load makes.
  test_host::pixelCounts().refusals.arm({1});
  LoadingDocument document(WBM);
  EXPECT_EQ(code(loadInto(document, input(), wbmpFile(patternPicture(8, 8)))), "OMEM");
  EXPECT_EQ(test_host::pixelCounts().calls.load(), 1u);
  EXPECT_EQ(test_host::pixelCounts().nullReleases.load(), 1u) << "freePixels with the empty pointer";
  EXPECT_EQ(document.frameCount(), 0u);
  // The checks above are EXPECT, not ASSERT, so a failed one still reaches this line.
  test_host::pixelCounts().refusals.disarm();
}

TEST_P(WbmpRead, ALargeLoadReportsItsRowsAtTheInterval) {
  LoadingDocument document(WBM);
  document.enableProgress(0x5151);
  test_host::ProgressRecorder recorder;
  ASSERT_EQ(code(loadInto(document, input(), wbmpFile(patternPicture(1000, 1000)))), "RCOK");
  // -1 marks the start and -2 the end. Between them come row numbers counted from 1, here 125
  // apart; the next after 876 would be 1001, past the last row.
  EXPECT_EQ(recorder.positions(), (std::vector<int32_t>{-1, 1, 126, 251, 376, 501, 626, 751, 876, -2}));
  for (const test_host::ProgressReport& report : recorder.reports()) {
    EXPECT_EQ(report.total, 1000u);
    EXPECT_EQ(report.progressData, 0x5151u);
    EXPECT_EQ(report.flag, 1);
    EXPECT_EQ(report.message, "loading...");
  }
}

TEST_P(WbmpRead, ASmallLoadMakesNoReports) {
  LoadingDocument document(WBM);
  document.enableProgress();
  test_host::ProgressRecorder recorder;
  ASSERT_EQ(code(loadInto(document, input(), wbmpFile(patternPicture(300, 300)))), "RCOK");
  EXPECT_TRUE(recorder.reports().empty());
}

TEST_P(WbmpRead, StoppingAtTheFirstRowReportAnswersUsra) {
  LoadingDocument document(WBM);
  document.enableProgress();
  // The argument is the number of the report that answers stop, counting the start report as the
  // first, so 2 is the report for row 1.
  test_host::ProgressRecorder recorder(2);  // the start report's answer is not looked at
  EXPECT_EQ(code(loadInto(document, input(), wbmpFile(patternPicture(1000, 1000)))), "USRA");
  EXPECT_EQ(recorder.positions(), (std::vector<int32_t>{-1, 1})) << "no end report";
  EXPECT_EQ(document.frameCount(), 0u);
  // The stop comes after the buffer was allocated, so the load has to give it back, exactly once.
  EXPECT_EQ(test_host::pixelCounts().releases.load(), 1u);
  EXPECT_EQ(test_host::pixelCounts().outstanding(), 0);
}

TEST_P(WbmpRead, AStopAtTheStartReportIsNotLookedAt) {
  LoadingDocument document(WBM);
  document.enableProgress();
  test_host::ProgressRecorder recorder(1);
  EXPECT_EQ(code(loadInto(document, input(), wbmpFile(patternPicture(400, 400)))), "RCOK");
  // The rows are reported 200 apart here, and the end report shows that the load ran through.
  EXPECT_EQ(recorder.positions(), (std::vector<int32_t>{-1, 1, 201, -2}));
}

// Runs every test above once for each input and puts the input's name into the test's name.
INSTANTIATE_TEST_SUITE_P(BothInputs, WbmpRead, ::testing::Values(Input::File, Input::Memory),
                         [](const ::testing::TestParamInfo<Input>& test) { return inputName(test.param); });

}  // namespace
