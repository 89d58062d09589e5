// What GetFileInfo and LoadImageData do around the format steps: opening the input, choosing the
// step by formatId, and what they leave in the document.
#include <gtest/gtest.h>

#include <vector>

#include "image_bytes.h"
#include "loaded_filter.h"
#include "test_host.h"

namespace {

using namespace testing_support;

// The tests go through the loaded filter's exports. The pixel counters belong to the test host and
// outlast a test, so they are cleared before each one.
class FileEntryPoints : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so the bodies use loadedFilter()
  // without checking it.
  void SetUp() override {
    ASSERT_NE(loadedFilter(), nullptr);
    test_host::pixelCounts().reset();
  }
};

// A recognisable address that is compared and not dereferenced. Finding it still in the place
// shows that the call stored nothing there, not even a null pointer.
glib::PHNInfo* const kUntouched = reinterpret_cast<glib::PHNInfo*>(uintptr_t(0x5A5A5A50));

TEST_F(FileEntryPoints, AFileThatCannotBeOpenedAnswersMissAndLeavesThePlace) {
  const std::string absent = scratchPath("does-not-exist.wbmp");
  for (uint32_t format : {WBM, OTA}) {
    LoadingDocument document(format);
    glib::PHNInfo* place = kUntouched;
    EXPECT_EQ(code(loadedFilter()->getFileInfo(absent.c_str(), &document.doc(), &place)), "MISS");
    EXPECT_EQ(place, kUntouched);
    EXPECT_EQ(code(loadedFilter()->loadImageData(absent.c_str(), &document.doc())), "MISS");
    EXPECT_EQ(document.frameCount(), 0u);
  }
}

TEST_F(FileEntryPoints, AnotherFormatIdentifierAnswersNsupAndReadsNothing) {
  // The file is a well-formed WBMP, so the identifier alone can cause the refusal.
  const Bytes file = wbmpFile(patternPicture(8, 2));
  for (Input input : {Input::File, Input::Memory}) {
    // The last value is WBM with bit 24 set as well: it shows that the identifier is compared
    // beyond its low 24 bits.
    for (uint32_t format : {0u, threeLetters('B', 'M', 'P'), WBM | 0x1000000u}) {
      LoadingDocument document(format);
      const std::string path = provideInput(document, input, file);
      glib::PHNInfo* place = kUntouched;
      EXPECT_EQ(code(loadedFilter()->getFileInfo(path.c_str(), &document.doc(), &place)), "NSUP");
      EXPECT_EQ(place, kUntouched);
      EXPECT_EQ(code(loadedFilter()->loadImageData(path.c_str(), &document.doc())), "NSUP");
      EXPECT_EQ(document.frameCount(), 0u);
      EXPECT_EQ(test_host::pixelCounts().calls.load(), 0u);
    }
  }
}

TEST_F(FileEntryPoints, TheFormatIdentifierAloneChoosesTheDecoder) {
  // An OTB file loaded as WBMP goes to the WBMP decoder, which refuses its header.
  const Bytes otb = otbFile(patternPicture(8, 2));
  LoadingDocument document(WBM);
  EXPECT_EQ(code(loadInto(document, Input::File, otb)), "BADI");
  // And bytes that happen to be valid in both are decoded by the chosen one.
  const Bytes both{0x00, 0x00, 0x08, 0x01, 0xF0};
  // As WBMP the bytes are type 0, fixed header 0, width 8, height 1 and the row 0xF0. As OTB they
  // are info byte 0 followed by width 0.
  LoadingDocument asWbmp(WBM), asOtb(OTA);
  ASSERT_EQ(code(loadInto(asWbmp, Input::Memory, both)), "RCOK");
  EXPECT_EQ(asWbmp.frame(0).width, 8u);
  EXPECT_EQ(asWbmp.frame(0).height, 1u);
  EXPECT_EQ(code(loadInto(asOtb, Input::Memory, both)), "BADI") << "OTB reads a width of 0";
}

TEST_F(FileEntryPoints, AMemoryLoadLeavesTheHostsBlockAsItWas) {
  const Bytes file = wbmpFile(patternPicture(10, 1));
  // Four header bytes and one row of two bytes, since ten pixels need two. The four 0xEE bytes
  // added below make the block ten bytes long.
  ASSERT_EQ(file.size(), 6u);
  LoadingDocument document(WBM);
  document.setMemoryInput(file + Bytes(4, 0xEE));
  void* const data = document->memData;
  // A copy of the contents, so that a change made in place would show and not just a replaced
  // pointer.
  const std::vector<uint8_t> before(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 10);
  ASSERT_EQ(code(loadedFilter()->loadImageData("", &document.doc())), "RCOK");
  EXPECT_EQ(document->memData, data);
  EXPECT_EQ(document->memSize, 10u);
  EXPECT_EQ(std::vector<uint8_t>(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + 10), before);
}

TEST_F(FileEntryPoints, LoadsAppendToTheFramesAlreadyThere) {
  LoadingDocument document(OTA, 1, 2);
  const Bytes first = otbFile(patternPicture(8, 1, 1));
  const Bytes second = otbFile(patternPicture(16, 2, 2));
  const Bytes third = otbFile(patternPicture(24, 3, 3));
  for (const Bytes* file : {&first, &second, &third}) {
    ASSERT_EQ(code(loadInto(document, Input::Memory, *file)), "RCOK");
  }
  ASSERT_EQ(document.frameCount(), 3u);
  // The first load fills the single slot, the second raises the capacity from 1 to 3, and the
  // third fits without growing.
  EXPECT_EQ(document->frames.capacity, 3u) << "one slot, then grown by its step of 2";
  EXPECT_EQ(document.frame(0).width, 8u);
  EXPECT_EQ(document.frame(1).width, 16u);
  EXPECT_EQ(document.frame(2).width, 24u);
  EXPECT_EQ(document.pixels(2), otbPixels(patternPicture(24, 3, 3)));
}

TEST_F(FileEntryPoints, AMemoryBlockWithoutDataCannotBeOpened) {
  LoadingDocument document(WBM);
  document->memData = nullptr;
  // The size claims sixteen bytes, so it is the null pointer that makes the opening fail.
  document->memSize = 16;
  glib::PHNInfo* place = kUntouched;
  EXPECT_EQ(code(loadedFilter()->getFileInfo("", &document.doc(), &place)), "MISS");
  EXPECT_EQ(place, kUntouched);
}

}  // namespace
