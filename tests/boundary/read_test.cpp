// Information and loads of both formats through the exports, from a file and from memory. Where
// the formats behave alike, one suite runs over both (BothFormatsRead); where each has cases of
// its own (its header, its progress), tables name the format of every case (EachFormatRead).
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "image_bytes.h"
#include "loaded_filter.h"
#include "test_host.h"

namespace {

using namespace testing_support;

// Short names keep the expected pixels below legible. Black is a set bit in OTB and a clear bit in
// WBMP; the other bit is green in OTB and white in WBMP.
constexpr uint32_t G = kOtbGreen, K = kBlack, W = kWhite;

// Relies on bothFormats() listing WBMP first and OTB second. An identifier other than WBM gives
// the second entry, so callers must pass WBM or OTA.
const FileFormat& formatOf(uint32_t id) { return bothFormats()[id == WBM ? 0 : 1]; }

// The calls counted are those since the last reset, refused requests included, so a caller must
// not have made an allocating load since then.
void expectNothingAllocated(const LoadingDocument& document, const std::string& what) {
  EXPECT_EQ(test_host::pixelCounts().calls.load(), 0u) << what << ": nothing allocated";
  EXPECT_EQ(document.frameCount(), 0u) << what;
}

// ---------------------------------------------------------------- both formats alike

class BothFormatsRead : public ::testing::TestWithParam<FormatAndInput> {
 protected:
  // Without the filter the bodies would use a null pointer; the fatal failure stops the test
  // before them. The counters are shared between tests and have to start from zero.
  void SetUp() override {
    ASSERT_NE(loadedFilter(), nullptr);
    test_host::pixelCounts().reset();
  }
  // The parameter is a pair, the format first and the input second.
  const FileFormat& format() const { return std::get<0>(GetParam()); }
  Input input() const { return std::get<1>(GetParam()); }
  // Builds the file in the format under test. unusedBits gives the padding at the end of each row:
  // 0 by default, 0xFF to set every padding bit.
  Bytes file(const BitPicture& picture, uint8_t unusedBits = 0) const { return format().file(picture, unusedBits); }
};

// A file spelled out byte by byte, with the pixels it must give.
struct HandWritten {
  // The pixels run left to right and top to bottom, so there must be width * height of them.
  Bytes bytes;
  uint32_t width, height;
  std::vector<uint32_t> pixels;
};

// In the WBMP, type 0 and fixed header 0 precede the sizes 8 x 1, and the row 0xA5 is 1010 0101
// with set bits white. In the OTB, info byte 0 precedes 8 x 2 and depth 1, and set bits are black:
// 0x81 has black ends, 0xFF is black throughout.
HandWritten handWritten(uint32_t formatId) {
  if (formatId == WBM) return {{0x00, 0x00, 0x08, 0x01, 0xA5}, 8, 1, {W, K, W, K, K, W, K, W}};
  return {{0x00, 0x08, 0x02, 0x01, 0x81, 0xFF}, 8, 2, {K, G, G, G, G, G, G, K, K, K, K, K, K, K, K, K}};
}

TEST_P(BothFormatsRead, AHandWrittenFileLoadsIntoTheHostsBuffer) {
  const HandWritten file = handWritten(format().id);
  LoadingDocument document(format().id);
  ASSERT_EQ(code(loadInto(document, input(), file.bytes)), "RCOK");
  ASSERT_EQ(document.frameCount(), 1u);
  const ImageFrame& frame = document.frame(0);
  EXPECT_EQ(frame.width, file.width);
  EXPECT_EQ(frame.height, file.height);
  // The frame tells the depth of the loaded pixels, 32 bits, whereas information tells the file's
  // own depth of 1.
  EXPECT_EQ(frame.bitCount, 32u);
  EXPECT_EQ(frame.ownsPixels, 0) << "the host's buffer stays the host's";
  EXPECT_EQ(document.pixels(0), file.pixels);
  // What the host was asked for has to agree with the frame, or the rows would be written to a
  // buffer of another size.
  const test_host::PixelRequest request = test_host::lastPixelRequest();
  EXPECT_EQ(request.width, file.width);
  EXPECT_EQ(request.height, file.height);
  EXPECT_EQ(request.bitsPerPixel, 32u);
  EXPECT_EQ(request.fourth, 1u);
  EXPECT_EQ(test_host::pixelCounts().nullReleases.load(), 1u) << "the closing release gets none";
  EXPECT_EQ(test_host::pixelCounts().releases.load(), 0u);
}

TEST_P(BothFormatsRead, RowsStartOnByteBoundariesAndIgnoreTheirUnusedBits) {
  for (uint32_t height : {4u, 5u}) {
    // The unused bits at the end of a row are 7 for the widths 1, 9 and 17, 6 for 10, 4 for 12 and
    // 300, and 1 for 7 and 15. The width is also the pattern's seed, so each width has its own
    // picture.
    for (uint32_t width : {1u, 7u, 9u, 10u, 12u, 15u, 17u, 300u}) {
      const BitPicture picture = patternPicture(width, height, width);
      LoadingDocument document(format().id);
      // Unused bits all set: a row that borrowed them from the next would show it.
      ASSERT_EQ(code(loadInto(document, input(), file(picture, 0xFF))), "RCOK") << width << " x " << height;
      EXPECT_EQ(document.pixels(0), format().pixels(picture)) << width << " x " << height;
    }
  }
}

TEST_P(BothFormatsRead, BytesAfterTheLastRowAreIgnored) {
  // Both widths take two bytes a row, so the picture ends after six bytes of rows. The three bytes
  // behind it must neither fail the load nor change a pixel.
  for (uint32_t width : {9u, 12u}) {
    for (const Bytes& after : {Bytes{1, 2, 3}, Bytes{0x12, 0x34, 0x56}}) {
      const BitPicture picture = patternPicture(width, 3);
      LoadingDocument document(format().id);
      ASSERT_EQ(code(loadInto(document, input(), file(picture) + after)), "RCOK") << width;
      EXPECT_EQ(document.pixels(0), format().pixels(picture)) << width;
    }
  }
}

TEST_P(BothFormatsRead, InformationTellsTheHeader) {
  // A width of 300 does not fit the short form of either header: WBMP needs two groups, 0x82 0x2C
  // for 2 * 128 + 44, and OTB its 16-bit sizes.
  for (const BitPicture& picture : {patternPicture(72, 28), patternPicture(300, 2)}) {
    const Bytes bytes = file(picture);
    InfoRecord info;
    ASSERT_EQ(code(readInfo(input(), format().id, bytes, &info)), "RCOK");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->formatId, format().id);
    EXPECT_EQ(info->width, picture.width);
    EXPECT_EQ(info->height, picture.height);
    EXPECT_EQ(info->bitCount, 1u);
    // The size is that of the whole input, header included, and not that of the rows.
    EXPECT_EQ(info->fileSize, bytes.size());
    EXPECT_STREQ(info->description, format().description);
    // A memory block has no modification time, so its record keeps 0. For the file a lower bound
    // is enough, since the exact second of writing is not known here.
    if (input() == Input::Memory) {
      EXPECT_EQ(info->fileTime, 0u);
    } else {
      EXPECT_GT(info->fileTime, 1500000000u) << "the file's modification time";
    }
  }
}

TEST_P(BothFormatsRead, RowsCutShortReleaseTheBufferOnce) {
  // Both pictures have 12 bytes of rows, 6 * 2 and 4 * 3. Taking 12 away leaves the header alone
  // and taking 11 leaves one byte of the first row, while the small numbers cut in or near the
  // last row.
  for (const BitPicture& picture : {patternPicture(12, 6), patternPicture(20, 4)}) {
    const Bytes whole = file(picture);
    for (size_t missing : {size_t(1), size_t(2), size_t(3), size_t(11), size_t(12)}) {
      const std::string what = std::to_string(picture.width) + " wide, " + std::to_string(missing) + " missing";
      // Needed in each round, because every load here allocates once and the counts below are for
      // a single load.
      test_host::pixelCounts().reset();
      LoadingDocument document(format().id);
      EXPECT_EQ(code(loadInto(document, input(), withoutLast(whole, missing))), "BADI") << what;
      EXPECT_EQ(document.frameCount(), 0u) << what;
      EXPECT_EQ(test_host::pixelCounts().allocations.load(), 1u) << what;
      EXPECT_EQ(test_host::pixelCounts().releases.load(), 1u) << what;
      // The release of the real buffer is the only one. A load that succeeds or is refused its
      // buffer ends with an empty release instead.
      EXPECT_EQ(test_host::pixelCounts().nullReleases.load(), 0u) << what;
    }
  }
}

TEST_P(BothFormatsRead, ABufferTheHostCannotGiveAnswersOmem) {
  // The refusal is a setting of the test host that is taken back in the last line. The checks
  // between are EXPECT, which go on after a failure, so that line is still reached.
  test_host::pixelCounts().refusals.arm({1});
  LoadingDocument document(format().id);
  EXPECT_EQ(code(loadInto(document, input(), file(patternPicture(8, 8)))), "OMEM");
  // A refused request counts as a call, which tells this OMEM from one answered without asking the
  // host.
  EXPECT_EQ(test_host::pixelCounts().calls.load(), 1u);
  EXPECT_EQ(test_host::pixelCounts().nullReleases.load(), 1u) << "freePixels with the empty pointer";
  EXPECT_EQ(document.frameCount(), 0u);
  test_host::pixelCounts().refusals.disarm();
}

INSTANTIATE_TEST_SUITE_P(FromFileAndMemory, BothFormatsRead, bothFormatsAndInputs(), formatAndInputName);

// ---------------------------------------------------------------- each format's own cases

class EachFormatRead : public ::testing::TestWithParam<Input> {
 protected:
  void SetUp() override {
    ASSERT_NE(loadedFilter(), nullptr);
    test_host::pixelCounts().reset();
  }
  Input input() const { return GetParam(); }
};

// The ways each header spells the sizes; the rows follow as the format stores them.
TEST_P(EachFormatRead, SizesInEveryEncodingOfTheHeader) {
  // 128 is the smallest width that needs two seven-bit groups: 0x81 0x00 is 1 * 128 + 0. Two
  // groups of 0x80 in front add nothing but zeros, so the width must still be 128.
  struct Case {
    uint32_t format;
    const char* what;
    Bytes header;
    uint32_t width, height;
  } cases[] = {
      {OTA, "8-bit sizes", {0x00, 0x48, 0x0E, 0x01}, 72, 14},
      {OTA, "16-bit sizes", {0x10, 0x00, 0x48, 0x00, 0x0E, 0x01}, 72, 14},
      {WBM, "a two-byte width", {0x00, 0x00, 0x81, 0x00, 0x02}, 128, 2},
      {WBM, "a width after leading empty groups", {0x00, 0x00, 0x80, 0x80, 0x81, 0x00, 0x02}, 128, 2},
  };
  for (const Case& c : cases) {
    // Both formats pack their rows alike, so packRows can follow any of these headers. What a bit
    // means as a colour differs, hence the expected pixels come from the format.
    const BitPicture picture = patternPicture(c.width, c.height);
    LoadingDocument document(c.format);
    ASSERT_EQ(code(loadInto(document, input(), c.header + packRows(picture))), "RCOK") << c.what;
    EXPECT_EQ(document.frame(0).width, c.width) << c.what;
    EXPECT_EQ(document.frame(0).height, c.height) << c.what;
    EXPECT_EQ(document.pixels(0), formatOf(c.format).pixels(picture)) << c.what;
  }
}

TEST_P(EachFormatRead, OtbFurtherInfoBytesAreSkippedAndOnlyTheFirstChoosesTheSizes) {
  // 0x90 has bit 4 set, but it is a further info byte: the sizes stay 8-bit.
  const Bytes file{0x80, 0x90, 0x03, 0x08, 0x01, 0x01, 0x5A};
  // The first info byte, 0x80, has bit 4 clear, which makes the sizes one byte each. Bit 7 is set
  // in 0x80 and 0x90 and clear in 0x03, so the header goes on with 8 x 1 and depth 1 after the
  // third byte.
  LoadingDocument document(OTA);
  ASSERT_EQ(code(loadInto(document, input(), file)), "RCOK");
  EXPECT_EQ(document.frame(0).width, 8u);
  EXPECT_EQ(document.frame(0).height, 1u);
  InfoRecord info;
  // Information reads the header in a call of its own, so it must skip the same bytes and arrive
  // at the same sizes as the load.
  ASSERT_EQ(code(readInfo(input(), OTA, file, &info)), "RCOK");
  EXPECT_EQ(info->width, 8u);
  EXPECT_EQ(info->height, 1u);
}

// Headers that information tells and the load refuses, before it asks for a buffer.
TEST_P(EachFormatRead, InformationTellsWhatTheLoadRefuses) {
  OtbHeader twoBits;
  twoBits.width = 8;
  twoBits.height = 1;
  twoBits.depth = 2;
  // WBMP information tells a zero size with RCOK, whereas OTB information answers BADI for one
  // (see InformationFailures). The eight bytes after the WBMP headers make sure that the load does
  // not fail for want of data.
  struct Case {
    uint32_t format;
    const char* what;
    Bytes bytes;
    uint32_t width, height, bitCount;
    const char* load;
  } cases[] = {
      {OTA, "a depth other than one", otbHeader(twoBits) + Bytes{0xAA, 0xAA}, 8, 1, 2, "UNSF"},
      {WBM, "a zero width", Bytes{0x00, 0x00, 0x00, 0x05} + Bytes(8, 0xFF), 0, 5, 1, "BADI"},
      {WBM, "a zero height", Bytes{0x00, 0x00, 0x05, 0x00} + Bytes(8, 0xFF), 5, 0, 1, "BADI"},
  };
  for (const Case& c : cases) {
    InfoRecord info;
    ASSERT_EQ(code(readInfo(input(), c.format, c.bytes, &info)), "RCOK") << c.what;
    EXPECT_EQ(info->width, c.width) << c.what;
    EXPECT_EQ(info->height, c.height) << c.what;
    EXPECT_EQ(info->bitCount, c.bitCount) << c.what;
    LoadingDocument document(c.format);
    EXPECT_EQ(code(loadInto(document, input(), c.bytes)), c.load) << c.what;
    // Works without a reset between the rounds, because neither information nor these loads may
    // ask for pixels.
    expectNothingAllocated(document, c.what);
  }
}

// Information failures: each leaves the record in the host's place, as far as it was filled.
TEST_P(EachFormatRead, InformationFailures) {
  // The formats fill the record differently. OTB stores both sizes before testing them, so a zero
  // width still tells the height 5. WBMP stores none until both are read: a width of 8 with the
  // height missing leaves 0 x 0.
  struct Case {
    uint32_t format;
    const char* what;
    Bytes bytes;
    uint32_t formatId;  // OTB's is OTA once the info bytes were read, WBMP's always WBM
    uint32_t width, height;
    bool described;
    std::optional<uint32_t> bitCount;  // WBMP: the construction value
  } cases[] = {
      {OTA, "the data ends among the further info bytes", {0x80, 0x81, 0x82}, WBM, 0, 0, false, {}},
      {OTA, "zero width", {0x00, 0x00, 0x05, 0x01}, OTA, 0, 5, false, {}},
      {OTA, "zero height, 16-bit", {0x10, 0x00, 0x08, 0x00, 0x00, 0x01}, OTA, 8, 0, false, {}},
      {OTA, "no depth", {0x00, 0x08, 0x01}, OTA, 8, 1, true, {}},
      {WBM, "a single byte", {0x00}, WBM, 0, 0, false, 0},
      {WBM, "extension headers announced", {0x00, 0x80, 0x08, 0x01, 0xA5}, WBM, 0, 0, false, 0},
      {WBM, "another fixed-header value", {0x00, 0x01, 0x08, 0x01, 0xA5}, WBM, 0, 0, false, 0},
      {WBM, "another type", {0x01, 0x00, 0x08, 0x01, 0xA5}, WBM, 0, 0, false, 0},
      {WBM, "the width runs into the end", {0x00, 0x00, 0x81}, WBM, 0, 0, false, 0},
      {WBM, "the height runs into the end", {0x00, 0x00, 0x08, 0x80, 0x80}, WBM, 0, 0, false, 0},
      {WBM, "no height", {0x00, 0x00, 0x08}, WBM, 0, 0, false, 0},
  };
  for (const Case& c : cases) {
    InfoRecord info;
    EXPECT_EQ(code(readInfo(input(), c.format, c.bytes, &info)), "BADI") << c.what;
    // The record exists although the answer is BADI; if it did not, the checks below would read
    // through a null pointer.
    ASSERT_TRUE(info) << c.what;
    EXPECT_EQ(info->formatId, c.formatId) << c.what;
    EXPECT_EQ(info->width, c.width) << c.what;
    EXPECT_EQ(info->height, c.height) << c.what;
    EXPECT_EQ(info->description != nullptr, c.described) << c.what;
    // An empty bitCount leaves the field unchecked, as in the OTB cases. That differs from 0,
    // which is the value expected of WBMP.
    if (c.bitCount) {
      EXPECT_EQ(info->bitCount, *c.bitCount) << c.what;
    }
  }
}

// Load failures before the buffer: nothing allocated, no frame.
TEST_P(EachFormatRead, HeaderFailuresOfTheLoad) {
  // Each case answers BADI for the first thing wrong in its header. The OTB with depth 7 shows the
  // order: its zero width is met first, where a wrong depth with good sizes answers UNSF. The
  // zero-size WBMPs carry a byte after the header, so they do not fail by reaching the end.
  struct Case {
    uint32_t format;
    const char* what;
    Bytes bytes;
  } cases[] = {
      {OTA, "the data ends among the further info bytes", {0x80, 0x81}},
      {OTA, "zero width, before the depth is looked at", {0x00, 0x00, 0x05, 0x07}},
      {OTA, "zero height", {0x00, 0x05, 0x00, 0x01}},
      {OTA, "a single byte", {0x00}},
      {OTA, "no depth", {0x00, 0x08, 0x01}},
      {OTA, "a 16-bit height cut short", {0x10, 0x00, 0x08, 0x00}},
      {WBM, "a single byte", {0x00}},
      {WBM, "extension headers announced", {0x00, 0x80, 0x08, 0x01, 0xA5}},
      {WBM, "another type", {0x02, 0x00, 0x08, 0x01, 0xA5}},
      {WBM, "the width runs into the end", {0x00, 0x00, 0x81}},
      {WBM, "the height runs into the end", {0x00, 0x00, 0x08, 0x80}},
      {WBM, "zero width", {0x00, 0x00, 0x00, 0x01, 0xFF}},
      {WBM, "zero height", {0x00, 0x00, 0x08, 0x00, 0xFF}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(formatOf(c.format).name) + ", " + c.what;
    LoadingDocument document(c.format);
    EXPECT_EQ(code(loadInto(document, input(), c.bytes)), "BADI") << what;
    expectNothingAllocated(document, what);
  }
}

// WBMP reports its rows when a load is large enough; OTB never reports.
TEST_P(EachFormatRead, TheProgressOfALoad) {
  struct Case {
    uint32_t format;
    uint32_t side;
    // -1 is the start report and -2 the end report, with row positions between them. For 1000 rows
    // these begin at 1 and advance by 125, an eighth of the rows, up to 876. At 300 rows there is
    // no report at all, not even of the start.
    std::vector<int32_t> positions;
  } cases[] = {
      {WBM, 300, {}},
      {WBM, 1000, {-1, 1, 126, 251, 376, 501, 626, 751, 876, -2}},
      {OTA, 300, {}},
      {OTA, 1000, {}},
  };
  for (const Case& c : cases) {
    const std::string what = std::string(formatOf(c.format).name) + " of " + std::to_string(c.side);
    LoadingDocument document(c.format);
    // A recognisable value that has to come back unchanged in each report.
    document.enableProgress(0x5151);
    test_host::ProgressRecorder recorder;
    ASSERT_EQ(code(loadInto(document, input(), fileOf(formatOf(c.format), patternPicture(c.side, c.side)))), "RCOK")
        << what;
    EXPECT_EQ(recorder.positions(), c.positions) << what;
    // The loop does not run for cases without reports; the comparison of positions above is what
    // covers them.
    for (const test_host::ProgressReport& report : recorder.reports()) {
      EXPECT_EQ(report.total, c.side) << what;
      EXPECT_EQ(report.progressData, 0x5151u) << what;
      EXPECT_EQ(report.flag, 1) << what;
      EXPECT_EQ(report.message, "loading...") << what;
    }
  }
}

TEST_P(EachFormatRead, WbmpStoppedAtTheFirstRowReportAnswersUsra) {
  LoadingDocument document(WBM);
  document.enableProgress();
  // The recorder asks to stop at its second report, the one for position 1.
  test_host::ProgressRecorder recorder(2);  // the start report's answer is not looked at
  EXPECT_EQ(code(loadInto(document, input(), wbmpFile(patternPicture(1000, 1000)))), "USRA");
  EXPECT_EQ(recorder.positions(), (std::vector<int32_t>{-1, 1})) << "no end report";
  EXPECT_EQ(document.frameCount(), 0u);
  // The stop comes when the buffer is already allocated, so the load has to return it, and with no
  // frame added nothing may stay outstanding.
  EXPECT_EQ(test_host::pixelCounts().releases.load(), 1u);
  EXPECT_EQ(test_host::pixelCounts().outstanding(), 0);
}

TEST_P(EachFormatRead, WbmpStoppedAtTheStartReportIsNotLookedAt) {
  LoadingDocument document(WBM);
  document.enableProgress();
  // Here the stop is asked at the first report, -1, and the load still runs to its end. The 400
  // rows are reported in steps of 200, at 1 and 201, and the end report follows.
  test_host::ProgressRecorder recorder(1);
  EXPECT_EQ(code(loadInto(document, input(), wbmpFile(patternPicture(400, 400)))), "RCOK");
  EXPECT_EQ(recorder.positions(), (std::vector<int32_t>{-1, 1, 201, -2}));
}

// The table-driven tests above name the format in each case, so only the input is left as a
// parameter.
INSTANTIATE_TEST_SUITE_P(FromFileAndMemory, EachFormatRead, ::testing::Values(Input::File, Input::Memory),
                         [](const ::testing::TestParamInfo<Input>& test) { return inputName(test.param); });

}  // namespace
