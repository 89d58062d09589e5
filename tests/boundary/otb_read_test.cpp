// OTB information and loads through the exports, from a file and from memory.
#include <gtest/gtest.h>

#include <vector>

#include "image_bytes.h"
#include "loaded_filter.h"
#include "test_host.h"

namespace {

using namespace testing_support;

// Each test runs once with the bytes in a file and once with them in memory; of the values
// checked, only the file time may differ between the two.
class OtbRead : public ::testing::TestWithParam<Input> {
 protected:
  // The counts expected below are those of one test's loads, so whatever earlier tests added is
  // cleared first.
  void SetUp() override {
    ASSERT_NE(loadedFilter(), nullptr);
    test_host::pixelCounts().reset();
  }
  Input input() const { return GetParam(); }
};

TEST_P(OtbRead, EightByTwoWithEightBitSizes) {
  LoadingDocument document(OTA);
  ASSERT_EQ(code(loadInto(document, input(), {0x00, 0x08, 0x02, 0x01, 0x81, 0xFF})), "RCOK");
  ASSERT_EQ(document.frameCount(), 1u);
  EXPECT_EQ(document.frame(0).width, 8u);
  EXPECT_EQ(document.frame(0).height, 2u);
  const uint32_t G = kOtbGreen, K = kBlack;
  // A set bit is black and the highest bit comes first: 0x81 is 1000 0001, black at both ends of
  // the first row, and 0xFF makes the second row black.
  EXPECT_EQ(document.pixels(0), (std::vector<uint32_t>{K, G, G, G, G, G, G, K, K, K, K, K, K, K, K, K}));
  // The frame keeps the buffer after a successful load, so the closing release carries no pointer.
  // A real release here would mean that the frame's pixels were freed.
  EXPECT_EQ(test_host::pixelCounts().nullReleases.load(), 1u);
  EXPECT_EQ(test_host::pixelCounts().releases.load(), 0u);
}

TEST_P(OtbRead, SeventyTwoByFourteenWithSixteenBitSizes) {
  const BitPicture picture = patternPicture(72, 14);
  // Bit 4 of the info byte 0x10 makes each size two bytes, high byte first: 0x0048 is 72 and
  // 0x000E is 14. A row takes 72 / 8 = 9 bytes, so the rows take 14 * 9 = 126.
  const Bytes file = Bytes{0x10, 0x00, 0x48, 0x00, 0x0E, 0x01} + packRows(picture);
  ASSERT_EQ(file.size(), 6u + 126u);
  LoadingDocument document(OTA);
  ASSERT_EQ(code(loadInto(document, input(), file)), "RCOK");
  EXPECT_EQ(document.frame(0).width, 72u);
  EXPECT_EQ(document.frame(0).height, 14u);
  EXPECT_EQ(document.pixels(0), otbPixels(picture));
}

TEST_P(OtbRead, FurtherInfoBytesAreSkippedAndOnlyTheFirstChoosesTheSizes) {
  // 0x90 has bit 4 set, but it is a further info byte: the sizes stay 8-bit.
  const Bytes file{0x80, 0x90, 0x03, 0x08, 0x01, 0x01, 0x5A};
  // Bit 7 announces another info byte: 0x80 and 0x90 have it, 0x03 does not and ends the run. Then
  // come width 8, height 1, depth 1 and the row 0x5A.
  LoadingDocument document(OTA);
  ASSERT_EQ(code(loadInto(document, input(), file)), "RCOK");
  EXPECT_EQ(document.frame(0).width, 8u);
  EXPECT_EQ(document.frame(0).height, 1u);
  InfoRecord info;
  ASSERT_EQ(code(readInfo(input(), OTA, file, &info)), "RCOK");
  EXPECT_EQ(info->width, 8u);
  EXPECT_EQ(info->height, 1u);
}

TEST_P(OtbRead, RowsStartOnByteBoundariesAndIgnoreTheirUnusedBits) {
  // These widths leave 7, 4, 1 and 4 unused bits at the end of a row. They are all set in the
  // file, so a loader that ran one row into the next would show wrong pixels.
  for (uint32_t width : {1u, 12u, 15u, 300u}) {
    const BitPicture picture = patternPicture(width, 4, width);
    LoadingDocument document(OTA);
    ASSERT_EQ(code(loadInto(document, input(), otbFile(picture, 0xFF))), "RCOK") << width;
    EXPECT_EQ(document.pixels(0), otbPixels(picture)) << width;
  }
}

TEST_P(OtbRead, BytesAfterTheLastRowAreIgnored) {
  const BitPicture picture = patternPicture(9, 3);
  LoadingDocument document(OTA);
  // The sizes alone tell how much is read: three rows of two bytes. Data beyond them is not an
  // error.
  ASSERT_EQ(code(loadInto(document, input(), otbFile(picture) + Bytes{1, 2, 3})), "RCOK");
  EXPECT_EQ(document.pixels(0), otbPixels(picture));
}

TEST_P(OtbRead, InformationTellsTheHeader) {
  const Bytes file = otbFile(patternPicture(72, 28));
  InfoRecord info;
  ASSERT_EQ(code(readInfo(input(), OTA, file, &info)), "RCOK");
  EXPECT_EQ(info->formatId, OTA);
  EXPECT_EQ(info->width, 72u);
  EXPECT_EQ(info->height, 28u);
  EXPECT_EQ(info->bitCount, 1u);
  EXPECT_EQ(info->fileSize, file.size());
  EXPECT_STREQ(info->description, "Nokia Logo Bitmap");
  // Compares two truth values: the time must be 0 for memory and other than 0 for a file.
  EXPECT_EQ(info->fileTime == 0, input() == Input::Memory);
}

TEST_P(OtbRead, ADepthOtherThanOneIsToldButNotLoaded) {
  OtbHeader header;
  header.width = 8;
  header.height = 1;
  header.depth = 2;
  // Eight pixels of two bits fill exactly these two bytes, so the data is complete and only the
  // depth can lead to UNSF.
  const Bytes file = otbHeader(header) + Bytes{0xAA, 0xAA};
  InfoRecord info;
  ASSERT_EQ(code(readInfo(input(), OTA, file, &info)), "RCOK");
  EXPECT_EQ(info->bitCount, 2u);
  LoadingDocument document(OTA);
  EXPECT_EQ(code(loadInto(document, input(), file)), "UNSF");
  EXPECT_EQ(test_host::pixelCounts().calls.load(), 0u) << "nothing allocated";
}

TEST_P(OtbRead, InformationFailures) {
  // The record is filled while the header is read. Its formatId is WBM until the info bytes are
  // done, both sizes are stored before they are tested for zero, and the description is set after
  // that test but before the depth is read.
  struct Case {
    const char* what;
    Bytes bytes;
    uint32_t formatId;  // OTA once the info bytes were read
    uint32_t width, height;
    bool described;
  } cases[] = {
      {"the data ends among the further info bytes", {0x80, 0x81, 0x82}, WBM, 0, 0, false},
      {"zero width", {0x00, 0x00, 0x05, 0x01}, OTA, 0, 5, false},
      {"zero height, 16-bit", {0x10, 0x00, 0x08, 0x00, 0x00, 0x01}, OTA, 8, 0, false},
      {"no depth", {0x00, 0x08, 0x01}, OTA, 8, 1, true},
  };
  for (const Case& c : cases) {
    InfoRecord info;
    EXPECT_EQ(code(readInfo(input(), OTA, c.bytes, &info)), "BADI") << c.what;
    // A failed read still leaves a record, and its fields may be looked at only once that is
    // certain.
    ASSERT_TRUE(info) << c.what;
    EXPECT_EQ(info->formatId, c.formatId) << c.what;
    EXPECT_EQ(info->width, c.width) << c.what;
    EXPECT_EQ(info->height, c.height) << c.what;
    EXPECT_EQ(info->description != nullptr, c.described) << c.what;
  }
}

TEST_P(OtbRead, HeaderFailuresOfTheLoad) {
  // The depth of 7 in the zero-width case would answer UNSF if it were tested first; BADI shows
  // that the sizes come before it.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"the data ends among the further info bytes", {0x80, 0x81}},
      {"zero width, before the depth is looked at", {0x00, 0x00, 0x05, 0x07}},
      {"zero height", {0x00, 0x05, 0x00, 0x01}},
      {"a single byte", {0x00}},
      {"no depth", {0x00, 0x08, 0x01}},
      {"a 16-bit height cut short", {0x10, 0x00, 0x08, 0x00}},
  };
  for (const Case& c : cases) {
    LoadingDocument document(OTA);
    EXPECT_EQ(code(loadInto(document, input(), c.bytes)), "BADI") << c.what;
    EXPECT_EQ(test_host::pixelCounts().calls.load(), 0u) << c.what;
    EXPECT_EQ(document.frameCount(), 0u);
  }
}

TEST_P(OtbRead, RowsCutShortReleaseTheBufferOnce) {
  // Twelve pixels take two bytes, so the six rows are 12 bytes long and 11 missing leaves a single
  // byte of the first row.
  const Bytes file = otbFile(patternPicture(12, 6));
  for (size_t missing : {size_t(1), size_t(2), size_t(11)}) {
    test_host::pixelCounts().reset();
    LoadingDocument document(OTA);
    EXPECT_EQ(code(loadInto(document, input(), withoutLast(file, missing))), "BADI") << missing;
    EXPECT_EQ(document.frameCount(), 0u);
    // The buffer is obtained before the rows are read, so a load that fails among them has to give
    // it back.
    EXPECT_EQ(test_host::pixelCounts().allocations.load(), 1u);
    EXPECT_EQ(test_host::pixelCounts().releases.load(), 1u);
  }
}

TEST_P(OtbRead, ABufferTheHostCannotGiveAnswersOmem) {
  // Makes the first request for pixels fail. The checks that follow are EXPECT and not ASSERT, so
  // the disarm at the end is reached even when one of them fails.
  test_host::pixelCounts().refusals.arm({1});
  LoadingDocument document(OTA);
  EXPECT_EQ(code(loadInto(document, input(), otbFile(patternPicture(8, 8)))), "OMEM");
  EXPECT_EQ(test_host::pixelCounts().nullReleases.load(), 1u);
  EXPECT_EQ(document.frameCount(), 0u);
  test_host::pixelCounts().refusals.disarm();
}

TEST_P(OtbRead, ALoadMakesNoProgressReports) {
  LoadingDocument document(OTA);
  document.enableProgress();
  test_host::ProgressRecorder recorder;
  // A WBMP load of this size does report (see TheProgressOfALoad), so the empty list is not due to
  // a picture that is too small.
  ASSERT_EQ(code(loadInto(document, input(), otbFile(patternPicture(1000, 1000)))), "RCOK");
  EXPECT_TRUE(recorder.reports().empty());
}

// inputName ends each test's name with its input, so a failure tells which of the two it came
// from.
INSTANTIATE_TEST_SUITE_P(BothInputs, OtbRead, ::testing::Values(Input::File, Input::Memory),
                         [](const ::testing::TestParamInfo<Input>& test) { return inputName(test.param); });

}  // namespace
