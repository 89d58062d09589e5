// saveMonochrome on streams that misbehave and on allocations that fail, which a host cannot
// arrange through the export.
#include "formats/monochrome_save.h"

#include <gtest/gtest.h>

#include "imaging/indexed_dither.h"

#include <vector>

#include "fake_streams.h"
#include "frame_builder.h"
#include "interface/result_codes.h"
#include "interface/save_options.h"
#include "refused_new.h"
#include "test_host.h"

namespace {

using namespace testing_support;

std::string code(uint32_t result) { return resultName(result).text; }

// Writes succeed, but the stream reports an error, as after a failed write that was not a row's.
class ErrorFlaggedStream : public ForwardingStream {
 public:
  ErrorFlaggedStream()
      : ForwardingStream(new VMemStream(&host::hostMemAlloc, &host::hostMemFree, &host::hostMemRealloc, 16, 16)) {}
  bool error() override { return true; }
  uint32_t bytesWritten() { return inner().size(); }
};

// A one-bit frame of side x side pixels, large enough for row reports.
FrameData largeOneBitFrame(uint32_t side) {
  return frameOfRows(1, side, side, Bytes(size_t(alignedStride(side, 1)) * side, 0x5A), {kBlackEntry, kWhiteEntry});
}

TEST(SaveMonochrome, WithoutOptionsAnswersBadArgumentAndTouchesNothing) {
  SaveDocument document(largeOneBitFrame(8));
  document.document().enableProgress();
  test_host::ProgressRecorder recorder;
  WriteFailingStream stream(1000);
  EXPECT_EQ(code(saveMonochrome(stream, document.doc(), nullptr, MonochromeFormat::otb)), "BADA");
  EXPECT_TRUE(stream.bytes().empty());
  EXPECT_TRUE(recorder.reports().empty());
}

TEST(SaveMonochrome, TheStreamsErrorFlagWinsOverEveryOtherEnd) {
  glib::WBMSave options;
  {
    SaveDocument document(largeOneBitFrame(16));
    ErrorFlaggedStream stream;
    EXPECT_EQ(code(saveMonochrome(stream, document.doc(), &options, MonochromeFormat::wbmp)), "WERR");
    EXPECT_EQ(stream.bytesWritten(), 4 + 16 * 2u) << "every row was written";
  }
  {
    SaveDocument document(largeOneBitFrame(1000));
    document.document().enableProgress();
    test_host::ProgressRecorder recorder(2);  // stop at row 0
    ErrorFlaggedStream stream;
    EXPECT_EQ(code(saveMonochrome(stream, document.doc(), &options, MonochromeFormat::wbmp)), "WERR")
        << "a stop by the host, with the error flag set";
    EXPECT_EQ(recorder.positions(), (std::vector<int32_t>{-1, 1, -2}));
  }
}

TEST(SaveMonochrome, ARowThatCannotBeWrittenEndsTheRowsWithTheEndReport) {
  SaveDocument document(largeOneBitFrame(1000));
  document.document().enableProgress();
  test_host::ProgressRecorder recorder;
  const uint32_t header = 6, row = 125;
  WriteFailingStream stream(header + 3 * row + 10);
  glib::OTASave options;
  EXPECT_EQ(code(saveMonochrome(stream, document.doc(), &options, MonochromeFormat::otb)), "WERR");
  EXPECT_EQ(stream.bytes().size(), header + 3 * row + 10) << "rows 0 to 2, then what fitted of row 3";
  EXPECT_EQ(recorder.positions(), (std::vector<int32_t>{-1, 1, -2}));
}

TEST(SaveMonochrome, ADeclinedReductionIsAnInternalErrorAndLeavesTheFrameAsItWas) {
  // Two colours by dithering need error rows of 2 x width cells; without them the indexed
  // reduction declines and answers success with the frame unchanged.
  const uint32_t width = 37;
  for (uint32_t bits : {4u, 8u}) {
    SaveDocument document(frameFromPicture(bits, patternPicture(width, 4)));
    const void* pixels = document.frame().pixels;
    glib::WBMSave options;
    options.dither = 1;
    WriteFailingStream stream(1000);
    faults::RefusedNew failing({1, true, 2 * width * sizeof(DitherErrorCell)});
    EXPECT_EQ(code(saveMonochrome(stream, document.doc(), &options, MonochromeFormat::wbmp)), "IERR") << bits;
    ASSERT_GT(failing.refused(), 0u);
    EXPECT_EQ(document.frame().bitCount, bits);
    EXPECT_EQ(document.frame().pixels, pixels);
    EXPECT_EQ(document.frame().ownsPixels, 0) << "the host's pixels are not taken over";
    EXPECT_TRUE(stream.bytes().empty()) << "a WBMP header follows the reduction";
  }
}

TEST(SaveMonochrome, AnOutputRowThatCannotBeHadIsAnInternalErrorWithNothingWrittenThroughIt) {
  const uint32_t width = 200;  // a converted row of 28 bytes
  SaveDocument document(frameOfRows(1, width, 3, Bytes(28 * 3, 0xFF), {kBlackEntry, kWhiteEntry}));
  glib::WBMSave options;
  WriteFailingStream stream(1000);
  faults::RefusedNew failing({1, true, 28});
  EXPECT_EQ(code(saveMonochrome(stream, document.doc(), &options, MonochromeFormat::wbmp)), "IERR");
  EXPECT_EQ(failing.refused(), 1u);
  EXPECT_EQ(stream.bytes(), (Bytes{0x00, 0x00, 0x81, 0x48, 0x03})) << "the header alone";
}

TEST(SaveMonochrome, AFrameThatOwnsItsPixelsKeepsThemWhenTheReductionStops) {
  // The tree quantizer reports on frames of 139383 pixels or more; the host stops at its first
  // percentage, after the save's start report and the quantizer's.
  const BitPicture dark = patternPicture(400, 400);
  const FrameData data = frameFromPicture(32, dark);
  SaveDocument document(data);
  ImageFrame& frame = document.frame();
  frame.setPixels32(const_cast<uint8_t*>(data.pixels.data()), 400, 400, true);
  frame.ownsPixels = 1;
  const void* ownPixels = frame.pixels;
  document.document().enableProgress();
  test_host::ProgressRecorder recorder(3);
  glib::OTASave options;
  WriteFailingStream stream(100000);
  EXPECT_EQ(code(saveMonochrome(stream, document.doc(), &options, MonochromeFormat::otb)), "IERR");
  EXPECT_EQ(frame.bitCount, 32u);
  EXPECT_EQ(frame.pixels, ownPixels);
  EXPECT_EQ(frame.ownsPixels, 1) << "the frame still owns, and will release, the pages it holds";
  EXPECT_EQ(stream.bytes().size(), 6u) << "the OTB header comes first";
}

}  // namespace
