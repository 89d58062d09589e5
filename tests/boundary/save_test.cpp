// SaveImageData through the built module, as a host calls it: formats chosen by the options'
// type, polarity, reduction in place, progress and stopping, write errors, memory hand-back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "frame_builder.h"
#include "interface/save_options.h"
#include "loaded_filter.h"

namespace {

using namespace testing_support;

// Options of a save type that is neither format.
class OtherSave : public glib::ImageSave {};

// The bytes are collected whatever the result is, so tests of failed saves can check exactly what
// was left behind.
struct Output {
  uint32_t result;
  Bytes bytes;
};

// A memory save with the host's callbacks (or the C heap) and the given block sizes.
Output saveToMemory(SaveDocument& document, glib::ImageSave* options, bool hostCallbacks = true,
                    uint32_t initialSize = 0, uint32_t growBy = 0) {
  // The output must be set up before the save. The document stays with the caller, who can inspect
  // the frame, memData and memSize afterwards. Sizes of 0 select the default block, whose 65535
  // bytes are checked in SaveMemory.
  document.document().setMemoryOutput(hostCallbacks, initialSize, growBy);
  const uint32_t result = loadedFilter()->saveImageData("", document.doc(), options);
  return {result, document.document().memoryOutput()};
}

// A save can reduce the document's frame in place, so a second save of the same document starts
// from the reduced frame and not from the original picture.
Output saveToFile(SaveDocument& document, glib::ImageSave* options, const std::string& name) {
  const std::string path = scratchPath(name);
  const uint32_t result = loadedFilter()->saveImageData(path.c_str(), document.doc(), options);
  return {result, readFile(path)};
}

// Dithering is off unless asked for, so each colour turns black or white by itself and the
// expected bytes can be worked out by hand.
glib::WBMSave wbmpOptions(uint8_t dither = 0) {
  glib::WBMSave options;
  options.dither = dither;
  return options;
}
glib::OTASave otbOptions(uint8_t dither = 0) {
  glib::OTASave options;
  options.dither = dither;
  return options;
}

// Saves with the options of the format; the format's loader reads the bytes back.
Output saveAs(uint32_t formatId, SaveDocument& document, uint8_t dither = 0) {
  glib::WBMSave wbmp = wbmpOptions(dither);
  glib::OTASave otb = otbOptions(dither);
  // The cast gives both branches of the conditional a common pointer type; WBMSave and OTASave are
  // related only through ImageSave. Both option objects live until the save has returned.
  return saveToMemory(document, formatId == OTA ? static_cast<glib::ImageSave*>(&otb) : &wbmp);
}

// LoadImageData of the bytes; the pixels of the loaded frame, or none with a failure.
std::vector<uint32_t> loadBack(uint32_t formatId, const Bytes& bytes, uint32_t width, uint32_t height) {
  test_host::TestDocument document(formatId);
  document.setMemoryInput(bytes);
  const uint32_t result = loadedFilter()->loadImageData("", &document.doc());
  EXPECT_EQ(code(result), "RCOK");
  // After a failure there may be no frame 0 to read, so the function returns an empty vector,
  // which then also fails the caller's pixel comparison.
  if (result != RCOK || document.frameCount() != 1) return {};
  EXPECT_EQ(document.frame(0).width, width);
  EXPECT_EQ(document.frame(0).height, height);
  // The pixels are copied into the vector before the host's buffer is released on the next line;
  // the two steps cannot be swapped.
  const std::vector<uint32_t> pixels = pixelsAt(document.frame(0).pixels, width, height);
  test_host::countedFreePixels(document.frame(0).pixels);  // the host's buffer: the loaded frame does not own it
  return pixels;
}

const char* formatName(uint32_t formatId) { return formatId == OTA ? "OTB" : "WBMP"; }

// The 8 x 2 frame of one bit per pixel whose rows hold A5 and 3C (padded to 4 bytes).
FrameData eightByTwo(Entry entry0, Entry entry1) {
  // Eight one-bit pixels need a single byte, and the three zeros after it pad the row. A5 is
  // 10100101 and 3C is 00111100.
  return frameOfRows(1, 8, 2, {0xA5, 0, 0, 0, 0x3C, 0, 0, 0}, {entry0, entry1});
}

// Width 8 and height 2 take one byte each here. WBMP sizes above 127 need more bytes, which is why
// the 1000 x 1000 saves further down expect a 6-byte header.
const Bytes kWbmpHeader8x2{0x00, 0x00, 0x08, 0x02};
// The OTB header holds width and height as two bytes each, high byte first, which limits both to
// 65535.
const Bytes kOtbHeader8x2{0x10, 0x00, 0x08, 0x00, 0x02, 0x01};

// A set bit means white in WBMP and black in OTB, so the same palette leads to opposite decisions.
// Inverting turns A5 into 5A and 3C into C3. Only a difference in luma counts: red gives 0.299 *
// 255 = 76 and green 0.587 * 130 = 76, a tie, so the bits are kept.
TEST(SaveOneBit, ThePaletteEntriesDecideWhetherTheBitsAreInverted) {
  const Entry red{255, 0, 0, 255}, green{0, 130, 0, 255};  // both luma 76
  const Entry gray{100, 100, 100, 255};
  struct Case {
    const char* name;
    Entry entry0, entry1;
    uint32_t formatId;
    Bytes want;
  } cases[] = {
      {"black, white as WBMP: index 1 is white, kept", kBlackEntry, kWhiteEntry, WBM,
       kWbmpHeader8x2 + Bytes{0xA5, 0x3C}},
      {"black, white as OTB: index 0 is black, inverted", kBlackEntry, kWhiteEntry, OTA,
       kOtbHeader8x2 + Bytes{0x5A, 0xC3}},
      {"white, black as WBMP: inverted", kWhiteEntry, kBlackEntry, WBM, kWbmpHeader8x2 + Bytes{0x5A, 0xC3}},
      {"white, black as OTB: kept", kWhiteEntry, kBlackEntry, OTA, kOtbHeader8x2 + Bytes{0xA5, 0x3C}},
      {"equal entries as WBMP: never inverted", gray, gray, WBM, kWbmpHeader8x2 + Bytes{0xA5, 0x3C}},
      {"equal entries as OTB: never inverted", gray, gray, OTA, kOtbHeader8x2 + Bytes{0xA5, 0x3C}},
      {"different colours of equal luma as WBMP", red, green, WBM, kWbmpHeader8x2 + Bytes{0xA5, 0x3C}},
      {"different colours of equal luma as OTB", red, green, OTA, kOtbHeader8x2 + Bytes{0xA5, 0x3C}},
  };
  for (const Case& c : cases) {
    SaveDocument document(eightByTwo(c.entry0, c.entry1));
    const Output out = saveAs(c.formatId, document);
    EXPECT_EQ(code(out.result), "RCOK") << c.name;
    EXPECT_EQ(out.bytes, c.want) << c.name;
    EXPECT_EQ(document.frame().bitCount, 1u) << "a one-bit frame is not reduced: " << c.name;
    // Even when the file's bits are inverted, the host's own buffer stays in place and the frame
    // does not take ownership of it.
    EXPECT_EQ(document.frame().pixels, document.originalPixels()) << c.name;
    EXPECT_EQ(document.frame().ownsPixels, 0) << c.name;
  }
}

// Dark pixels of the rows A5 and 3C.
const BitPicture kDarkA5Over3C = pictureFromRows({"#.#..#.#", "..####.."});

// The dark pixels of the picture are the set bits of A5 and 3C, so OTB stores those bytes as they
// are and WBMP their complements 5A and C3. Depth 1 is left out because it takes the path without
// a reduction.
TEST(SaveReduced, BlackPixelsEndAsSetBitsInOtbAndClearBitsInWbmp) {
  for (uint32_t bits : {4u, 8u, 24u, 32u}) {
    for (uint32_t formatId : {OTA, WBM}) {
      // A new document for each format is needed: the first save leaves its frame reduced, and the
      // second would no longer test the original depth.
      SaveDocument document(frameFromPicture(bits, kDarkA5Over3C));
      const Output out = saveAs(formatId, document);
      EXPECT_EQ(code(out.result), "RCOK") << bits << " bits as " << formatName(formatId);
      const Bytes want = formatId == OTA ? kOtbHeader8x2 + Bytes{0xA5, 0x3C} : kWbmpHeader8x2 + Bytes{0x5A, 0xC3};
      EXPECT_EQ(out.bytes, want) << bits << " bits as " << formatName(formatId);
    }
  }
}

TEST(SaveReduced, TheFrameStaysReducedWithTheSaveSettings) {
  SaveDocument document(frameFromPicture(32, kDarkA5Over3C));
  // The value is arbitrary; it must come back in the reduced palette's progressData.
  document.document().enableProgress(0x4242);
  glib::WBMSave options;
  options.dither = 0;
  // Set directly because wbmpOptions covers only dithering. The same 5 must turn up in the frame's
  // palette after the save.
  options.treeDepth = 5;
  ASSERT_EQ(code(saveToMemory(document, &options).result), "RCOK");
  const ImageFrame& frame = document.frame();
  EXPECT_EQ(frame.bitCount, 8u);
  EXPECT_EQ(frame.width, 8u);
  EXPECT_EQ(frame.height, 2u);
  EXPECT_NE(frame.pixels, document.originalPixels()) << "the reduced index pixels replace the host's";
  EXPECT_EQ(frame.ownsPixels, 1) << "the frame owns its new pages";
  // The palette keeps its entries as plain arrays, so the four components are gathered into an
  // Entry for comparison. White must be index 0 and black index 1, so an index of 1 marks a dark
  // pixel.
  EXPECT_EQ(Entry({frame.palette.entries[0][0], frame.palette.entries[0][1], frame.palette.entries[0][2],
                   frame.palette.entries[0][3]}),
            kWhiteEntry);
  EXPECT_EQ(Entry({frame.palette.entries[1][0], frame.palette.entries[1][1], frame.palette.entries[1][2],
                   frame.palette.entries[1][3]}),
            kBlackEntry);
  EXPECT_EQ(frame.palette.grayscale, 1);
  EXPECT_EQ(frame.palette.dither, 0);
  EXPECT_EQ(frame.palette.treeDepth, 5);
  EXPECT_EQ(frame.palette.alignRows, 1);
  EXPECT_EQ(frame.palette.progressData, 0x4242u);
  EXPECT_NE(frame.palette.progress, nullptr);

  // Saved again, the reduced frame gives the same picture in the other format.
  glib::OTASave again = otbOptions();
  const Output second = saveToMemory(document, &again);
  EXPECT_EQ(code(second.result), "RCOK");
  EXPECT_EQ(second.bytes, (kOtbHeader8x2 + Bytes{0xA5, 0x3C}));
  EXPECT_EQ(document.frame().bitCount, 8u);
}

TEST(SaveRows, AreWrittenAsWholeBytesOfTheFileRow) {
  // 12 pixels: 2 bytes per row are written, though the converted row holds 4.
  SaveDocument oneBit(frameOfRows(1, 12, 1, {0xF0, 0xFF, 0xAB, 0xCD}, {kBlackEntry, kWhiteEntry}));
  Output out = saveAs(WBM, oneBit);
  EXPECT_EQ(code(out.result), "RCOK");
  // The file row is (12 + 7) / 8 = 2 bytes, so AB and CD are dropped as padding. The low four bits
  // of FF lie beyond pixel 12 but are written unchanged.
  EXPECT_EQ(out.bytes, (Bytes{0x00, 0x00, 0x0C, 0x01, 0xF0, 0xFF})) << "a one-bit frame's own low bits come along";

  // Twelve dark pixels give twelve set bits, FF F0: here the bits are built from the pixels, so
  // nothing stray can follow them.
  SaveDocument eightBit(frameFromPicture(8, pictureFromRows({"############"})));
  out = saveAs(OTA, eightBit);
  EXPECT_EQ(code(out.result), "RCOK");
  EXPECT_EQ(out.bytes, (Bytes{0x10, 0x00, 0x0C, 0x00, 0x01, 0x01, 0xFF, 0xF0})) << "after 8 bits the low bits are 0";
}

// What is left in the output pins the order of the steps: the OTB header is written before the
// reduction is tried, the WBMP header only after it has succeeded.
TEST(SaveRefused, FramesThatCannotBeReduced) {
  struct Case {
    const char* name;
    FrameData frame;
    uint32_t formatId;
    Bytes want;
  } cases[] = {
      {"16 bits as OTB: the header alone",
       frameOfRows(16, 2, 1, {1, 2, 3, 4}),
       OTA,
       {0x10, 0x00, 0x02, 0x00, 0x01, 0x01}},
      {"16 bits as WBMP: nothing", frameOfRows(16, 2, 1, {1, 2, 3, 4}), WBM, {}},
      {"32 bits 0 wide", frameOfRows(32, 0, 4, {}), WBM, {}},
      {"32 bits 0 high", frameOfRows(32, 4, 0, {}), WBM, {}},
      {"8 bits 0 high", frameOfRows(8, 4, 0, {}, kMixedPalette), WBM, {}},
  };
  for (const Case& c : cases) {
    SaveDocument document(c.frame);
    const Output out = saveAs(c.formatId, document);
    EXPECT_EQ(code(out.result), "IERR") << c.name;
    EXPECT_EQ(out.bytes, c.want) << c.name;
    // A refused reduction must leave the frame as the host passed it, with its depth and pixel
    // ownership unchanged.
    EXPECT_EQ(document.frame().bitCount, c.frame.bitCount) << c.name;
    EXPECT_EQ(document.frame().ownsPixels, 0) << c.name;
  }
}

// One-bit frames need no reduction, so the zero sizes that end in IERR for deeper frames succeed
// here and simply write no row data.
TEST(SaveOneBit, EmptyFramesGiveTheHeaderAlone) {
  struct Case {
    const char* name;
    uint32_t width, height, formatId;
    Bytes want;
  } cases[] = {
      {"0 rows as WBMP", 8, 0, WBM, {0x00, 0x00, 0x08, 0x00}},
      {"0 rows as OTB", 8, 0, OTA, {0x10, 0x00, 0x08, 0x00, 0x00, 0x01}},
      {"rows of 0 pixels as WBMP", 0, 3, WBM, {0x00, 0x00, 0x00, 0x03}},
  };
  for (const Case& c : cases) {
    SaveDocument document(frameOfRows(1, c.width, c.height, Bytes(4 * c.height, 0), {kBlackEntry, kWhiteEntry}));
    const Output out = saveAs(c.formatId, document);
    EXPECT_EQ(code(out.result), "RCOK") << c.name;
    EXPECT_EQ(out.bytes, c.want) << c.name;
  }
}

TEST(SaveRefused, OtbFramesBeyond65535PixelsBeforeAnythingIsWritten) {
  for (uint32_t width : {65536u, 8u}) {
    // Together with the width this gives 65536 x 1 and 8 x 65536, so each dimension goes one past
    // the limit on its own.
    const uint32_t height = width == 8 ? 65536 : 1;
    // The frame comes with no pixel bytes at all, so the refusal has to happen before a row is
    // read.
    SaveDocument document(frameOfRows(1, width, height, {}, {kBlackEntry, kWhiteEntry}));
    const Output out = saveAs(OTA, document);
    EXPECT_EQ(code(out.result), "BADA") << width << " x " << height;
    EXPECT_TRUE(out.bytes.empty());
  }
}

TEST(SaveProgress, ReportsPreparingThenTheReductionThenSaving) {
  const uint32_t side = 1000;
  BitPicture dark{side, side, std::vector<uint8_t>(size_t(side) * side)};
  for (uint32_t y = 0; y < side; ++y) {
    // A checkerboard of 10 x 10 squares, so both colours occur throughout the picture.
    for (uint32_t x = 0; x < side; ++x) dark.bits[size_t(y) * side + x] = uint8_t((x / 10 + y / 10) % 2);
  }
  SaveDocument document(frameFromPicture(32, dark));
  document.document().enableProgress(0x1234);
  // The recorder is not passed to the save, so it has to exist before the save starts in order to
  // collect its reports.
  test_host::ProgressRecorder recorder;
  const Output out = saveAs(WBM, document);
  ASSERT_EQ(code(out.result), "RCOK");
  // Each row is 1000 / 8 = 125 bytes. The header takes 6 because 1000 needs two bytes for the
  // width and two for the height.
  EXPECT_EQ(out.bytes.size(), 6 + size_t(125) * side);

  const std::vector<test_host::ProgressReport>& reports = recorder.reports();
  // The least possible count: 1 for preparing, 2 for the reduction's start and end, and 9 for
  // saving.
  ASSERT_GE(reports.size(), 12u);
  EXPECT_EQ(reports.front(), (test_host::ProgressReport{side, -1, 0x1234, 1, "preparing..."}));
  // The reduction's own reports: the tree quantizer's percentages between its start and end.
  size_t i = 1;
  ASSERT_EQ(reports[i].message, "Quantize...");
  EXPECT_EQ(reports[i].position, -1);
  // Skips over however many percentages the quantizer reports; i ends at the first report after
  // the reduction, and the one before it must be the end report, -2.
  while (i < reports.size() && reports[i].message == "Quantize...") {
    EXPECT_EQ(reports[i].total, 100u);
    ++i;
  }
  EXPECT_EQ(reports[i - 1].position, -2);
  std::vector<int32_t> saving;
  for (; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].total, side);
    EXPECT_EQ(reports[i].progressData, 0x1234u);
    EXPECT_EQ(reports[i].flag, 1);
    EXPECT_EQ(reports[i].message, "saving...");
    saving.push_back(reports[i].position);
  }
  // Positions are row numbers plus one, reported every 125 rows: rows 0, 125, up to 875 give 1,
  // 126, up to 876. The closing -2 ends the sequence that the -1 of "preparing..." began.
  EXPECT_EQ(saving, (std::vector<int32_t>{1, 126, 251, 376, 501, 626, 751, 876, -2}));
}

TEST(SaveProgress, AStopAtRow125KeepsTheRowsBeforeIt) {
  const uint32_t side = 1000;
  // A row of 1000 bits is 125 bytes in the file but is padded to a multiple of 4, 128, in the
  // frame.
  const uint32_t stride = alignedStride(side, 1);
  SaveDocument document(frameOfRows(1, side, side, Bytes(size_t(stride) * side, 0x96), {kBlackEntry, kWhiteEntry}));
  document.document().enableProgress();
  // The frame already has one bit per pixel, so no reduction reports come in between and the third
  // report is the one for row 125.
  test_host::ProgressRecorder recorder(3);  // -1, then row 0, then row 125
  const Output out = saveAs(WBM, document);
  EXPECT_EQ(code(out.result), "USRA");
  EXPECT_EQ(recorder.positions(), (std::vector<int32_t>{-1, 1, 126, -2})) << "the end report follows the stop";
  // The stop takes effect before the reported row is written, which leaves 125 rows of 125 bytes:
  // 6 + 15625 = 15631 bytes.
  ASSERT_EQ(out.bytes.size(), 6 + size_t(125) * 125) << "rows 0 to 124";
  EXPECT_EQ(out.bytes.back(), 0x96);
}

TEST(SaveProgress, SmallFramesMakeNoReports) {
  // The depth of 32 makes the reduction run, while 300 x 300 is too small for the save to report
  // its own preparing and saving steps, as it does at 1000 x 1000.
  SaveDocument document(frameFromPicture(32, patternPicture(300, 300)));
  document.document().enableProgress();
  test_host::ProgressRecorder recorder;
  EXPECT_EQ(code(saveAs(OTA, document).result), "RCOK");
  for (const test_host::ProgressReport& report : recorder.reports()) {
    EXPECT_EQ(report.message, "Quantize...") << "only the reduction reports (at its start and end)";
  }
}

TEST(SaveOptions, TheirTypeAloneChoosesTheFormat) {
  // The document's format id deliberately contradicts the options passed below, to show which of
  // the two decides.
  SaveDocument document(eightByTwo(kBlackEntry, kWhiteEntry), OTA);
  glib::WBMSave options = wbmpOptions();
  const Output out = saveToMemory(document, &options);
  EXPECT_EQ(code(out.result), "RCOK");
  EXPECT_EQ(out.bytes, (kWbmpHeader8x2 + Bytes{0xA5, 0x3C})) << "formatId OTA, WBMP options: a WBMP file";
}

TEST(SaveOptions, NoneOrAnotherTypeIsNotSupportedAfterTheOutputIsCreated) {
  OtherSave other;
  for (glib::ImageSave* options : {static_cast<glib::ImageSave*>(nullptr), static_cast<glib::ImageSave*>(&other)}) {
    SaveDocument document(eightByTwo(kBlackEntry, kWhiteEntry));
    const std::string name = options ? "save-other-options.wbmp" : "save-no-options.wbmp";
    // Old content is put there first, so that an empty file afterwards proves truncation and not
    // merely that nothing was written.
    writeFile(scratchPath(name), {1, 2, 3});
    const Output file = saveToFile(document, options, name);
    EXPECT_EQ(code(file.result), "NSUP");
    EXPECT_TRUE(fileExists(scratchPath(name))) << "the output is created (truncated) first";
    EXPECT_TRUE(file.bytes.empty());

    const Output memory = saveToMemory(document, options);
    EXPECT_EQ(code(memory.result), "NSUP");
    EXPECT_NE(document.doc()->memData, nullptr) << "an empty block is handed back";
    EXPECT_EQ(document.doc()->memSize, 0u);
  }
}

TEST(SaveFile, WritesTheSameBytesAsAMemorySave) {
  SaveDocument document(frameFromPicture(8, patternPicture(13, 7)));
  glib::OTASave options = otbOptions();
  const Output file = saveToFile(document, &options, "save-pattern.otb");
  EXPECT_EQ(code(file.result), "RCOK");
  // The first save has already reduced this document's frame, so equal bytes also show that saving
  // the reduced frame again changes nothing.
  const Output memory = saveToMemory(document, &options);
  EXPECT_EQ(code(memory.result), "RCOK");
  EXPECT_EQ(file.bytes, memory.bytes);
  // 13 pixels take 2 bytes per row, so 7 rows and the 6-byte header make 20 bytes.
  EXPECT_EQ(file.bytes.size(), 6 + 2 * 7u);
}

TEST(SaveFile, ADirectoryThatDoesNotExistIsAWriteError) {
  SaveDocument document(eightByTwo(kBlackEntry, kWhiteEntry));
  glib::WBMSave options = wbmpOptions();
  // No test here creates this directory, so the output file cannot be opened.
  const std::string path = scratchPath("save-no-such-directory") + "/out.wbmp";
  EXPECT_EQ(code(loadedFilter()->saveImageData(path.c_str(), document.doc(), &options)), "WERR");
  EXPECT_EQ(document.frame().bitCount, 1u);
}

// The missing frame is noticed only after the memory output has been created, so the host still
// receives a block, of size 0, as it does with unsupported options.
TEST(SaveDocumentWithoutFrames, IsABadArgumentAndStillHandsBackTheBlock) {
  SaveDocument document;
  glib::WBMSave options = wbmpOptions();
  const Output out = saveToMemory(document, &options);
  EXPECT_EQ(code(out.result), "BADA");
  EXPECT_NE(document.doc()->memData, nullptr);
  EXPECT_EQ(document.doc()->memSize, 0u);
}

TEST(SaveMemory, BlocksGrowFromTheDocumentsSizes) {
  const BitPicture picture = patternPicture(40, 30, 7);
  SaveDocument reference(frameFromPicture(1, picture));
  glib::WBMSave options = wbmpOptions();
  const Output wanted = saveToMemory(reference, &options);
  ASSERT_EQ(code(wanted.result), "RCOK");
  // 40 pixels are 5 bytes per row, and both sizes fit in one header byte each: 4 + 150 = 154
  // bytes.
  ASSERT_EQ(wanted.bytes.size(), 4 + 5 * 30u);

  test_host::memoryCounts().reset();
  SaveDocument byDefault(frameFromPicture(1, picture));
  Output out = saveToMemory(byDefault, &options, true, 0, 0);
  EXPECT_EQ(out.bytes, wanted.bytes);
  EXPECT_EQ(byDefault.doc()->memSize, 154u) << "the bytes written, not the block's 65535";
  ASSERT_FALSE(test_host::memoryRequests().empty());
  // The whole file fits into the first default block, so the latest request must be that block.
  EXPECT_EQ(test_host::memoryRequests().back(), 65535u);

  test_host::memoryCounts().reset();
  // Requests are counted from here, so those of earlier saves cannot affect the checks.
  const size_t before = test_host::memoryRequests().size();
  SaveDocument tiny(frameFromPicture(1, picture));
  // A first block of 3 bytes cannot hold even the 4-byte header, so the block has to grow from the
  // start and again while the rows are written.
  out = saveToMemory(tiny, &options, true, 3, 2);
  EXPECT_EQ(out.bytes, wanted.bytes) << "many small growths give the same file";
  EXPECT_GT(test_host::memoryRequests().size() - before, 2u);
  EXPECT_EQ(test_host::memoryRequests()[before], 3u);

  SaveDocument cHeap(frameFromPicture(1, picture));
  out = saveToMemory(cHeap, &options, false, 3, 2);
  EXPECT_EQ(code(out.result), "RCOK");
  EXPECT_EQ(out.bytes, wanted.bytes) << "without memAlloc the C heap serves the block";
}

TEST(SaveMemory, ABlockThatCannotBeHadOrGrownEndsInAWriteError) {
  const BitPicture picture = patternPicture(40, 30, 7);
  glib::OTASave options = otbOptions();

  test_host::memoryCounts().reset();
  test_host::memoryCounts().refusals.arm({1});  // the first block
  SaveDocument noBlock(frameFromPicture(1, picture));
  Output out = saveToMemory(noBlock, &options);
  EXPECT_EQ(code(out.result), "WERR");
  // In contrast to the saves that fail later with an empty block, there is no block to hand back
  // here.
  EXPECT_EQ(noBlock.doc()->memData, nullptr);
  EXPECT_EQ(noBlock.doc()->memSize, 0u);

  test_host::memoryCounts().reset();
  // Request 1 is the first block and request 2 the first growth, so the third is the second
  // growth.
  test_host::memoryCounts().refusals.arm({3, true});  // the second growth
  SaveDocument noGrowth(frameFromPicture(1, picture));
  // The file needs 6 + 5 * 30 = 156 bytes, far more than the 32 available after one growth, so the
  // refused request is certain to be reached.
  out = saveToMemory(noGrowth, &options, true, 16, 16);
  EXPECT_EQ(code(out.result), "WERR");
  // These counts are shared with the other tests, so they are reset before the next one allocates.
  test_host::memoryCounts().reset();
}

// A gray ramp, which the reduction to two colours dithers: its bytes are fixed in
// tests/boundary/expected/, which every build must write (the Microsoft-ABI host of the Windows
// suite checks lorq.dll against the same files). Pixel (x, y) is the gray min(255, 4x + y).
TEST(SaveDithered, AGrayRampGivesTheSameBytesInEveryBuild) {
  const uint32_t width = 64, height = 48;
  Bytes pixels;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The clamp is needed near the right edge: at (63, 47) the sum is 252 + 47 = 299, which
      // would wrap to 43 in a uint8_t without it.
      const uint8_t gray = uint8_t(std::min(255u, 4 * x + y));
      pixels.insert(pixels.end(), {gray, gray, gray, 255});
    }
  }
  for (uint32_t formatId : {WBM, OTA}) {
    // Built anew for each format, because the first save replaces the ramp with its two-colour
    // version.
    SaveDocument document(frameOfRows(32, width, height, pixels));
    const Output out = saveAs(formatId, document, 1);
    ASSERT_EQ(code(out.result), "RCOK");
    const std::string name = std::string("gray-ramp-64x48-dithered.") + (formatId == OTA ? "otb" : "wbmp");
    const Bytes want = readFile(std::string(LORQ_EXPECTED_DIR) + kPathSeparator + name);
    // Only a mismatch leaves a file behind, so that the actual bytes can be compared with the
    // expected ones.
    if (out.bytes != want) writeFile(scratchPath(name), out.bytes);
    EXPECT_FALSE(want.empty()) << name << " is missing";
    EXPECT_EQ(out.bytes, want) << "the bytes written are in " << scratchPath(name);
  }
}

TEST(SaveRoundTrip, EveryDepthLoadsBackAsItsTwoColours) {
  struct Size {
    uint32_t width, height;
  };
  for (uint32_t bits : {1u, 4u, 8u, 24u, 32u}) {
    // The widths cover a full byte, part of a second byte, one pixel beyond four bytes, and a
    // single pixel.
    for (Size size : {Size{8, 2}, Size{13, 5}, Size{33, 3}, Size{1, 1}}) {
      const BitPicture dark = patternPicture(size.width, size.height, bits + size.width);
      for (uint32_t formatId : {OTA, WBM}) {
        // Dithering keeps a picture of pure black and white as it is; the mixed colours of the
        // indexed frames are sorted by the threshold alone.
        for (uint8_t dither : {0, 1}) {
          // An empty list leaves the choice of colours to frameFromPicture; with dithering they
          // must be pure black and white, since colours in between could be spread into a pattern.
          const std::vector<Entry> colours =
              dither ? std::vector<Entry>{kBlackEntry, kWhiteEntry} : std::vector<Entry>{};
          SaveDocument document(frameFromPicture(bits, dark, colours));
          const Output out = saveAs(formatId, document, dither);
          ASSERT_EQ(code(out.result), "RCOK");
          EXPECT_EQ(loadBack(formatId, out.bytes, size.width, size.height), expectedLoad(formatId, dark))
              << bits << " bits, " << size.width << " x " << size.height << " as " << formatName(formatId)
              << (dither ? " with dithering" : "");
        }
      }
    }
  }
}

TEST(SaveRoundTrip, TwoTrueColoursBecomeBlackAndWhiteByTheirLightness) {
  // With the usual luma weights these are about 27 and 233, well to either side of middle gray, so
  // each pixel's side is clear without dithering.
  const Entry darkBlue{20, 20, 80, 255}, lightYellow{250, 240, 150, 255};
  const BitPicture dark = patternPicture(21, 9, 3);
  for (uint32_t bits : {24u, 32u}) {
    for (uint32_t formatId : {OTA, WBM}) {
      SaveDocument document(frameFromPicture(bits, dark, {darkBlue, lightYellow}));
      const Output out = saveAs(formatId, document);
      ASSERT_EQ(code(out.result), "RCOK");
      // The original colours are lost in the save, so the comparison is with the format's own dark
      // and light colours.
      EXPECT_EQ(loadBack(formatId, out.bytes, 21, 9), expectedLoad(formatId, dark)) << bits << " bits";
    }
  }
}

}  // namespace
