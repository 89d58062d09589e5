// Real files made by other programs (../shared/samples, see its README): the results a user
// expects from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_bytes.h"
#include "loaded_filter.h"
#include "test_host.h"

namespace {

using namespace testing_support;

// The size is what the information step must report, even for a file that does not load. The load
// text is the result expected of loadImageData, and "RCOK" also selects the size and pixel checks
// that follow a successful load.
struct Sample {
  const char* file;
  uint32_t format;
  uint32_t width, height;
  const char* load;
};

// For the 100 x 100 OTB files, rows of whole bytes take 13 * 100 = 1300 bytes, while rows packed
// without padding take 10000 / 8 = 1250.
const Sample kSamples[] = {
    {"wuffs-bricks-nodither.wbmp", WBM, 160, 120, "RCOK"},
    {"wuffs-hat.wbmp", WBM, 90, 112, "RCOK"},
    {"wuffs-muybridge-frame-000.wbmp", WBM, 30, 20, "RCOK"},
    {"ie-shane_face.wbmp", WBM, 100, 100, "RCOK"},
    {"im-input.wbmp", WBM, 70, 46, "RCOK"},
    {"reshane-640x426.wbmp", WBM, 640, 426, "RCOK"},  // one byte after the last row
    {"ie-shane_face-padded.otb", OTA, 100, 100, "RCOK"},
    {"ie-shane_house-padded.otb", OTA, 100, 100, "RCOK"},
    // Rows not padded to whole bytes: 50 bytes short of what whole-byte rows need.
    {"ie-shane_face_16.otb", OTA, 100, 100, "BADI"},
    // Damaged: its header reads as 1005953 x 0, which only the information step accepts.
    {"gdk-invalid_wbmp_test_1", WBM, 1005953, 0, "BADI"},
};

class SampleFiles : public ::testing::TestWithParam<Sample> {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so the bodies use loadedFilter()
  // without a null check. The reset makes the outstanding count cover this test's buffers alone.
  void SetUp() override {
    LORQ_REQUIRE_SAMPLES();
    ASSERT_NE(loadedFilter(), nullptr);
    test_host::pixelCounts().reset();
  }
  std::string path() const { return samplesDir() + GetParam().file; }
};

TEST_P(SampleFiles, InformationTellsTheStatedSize) {
  const Sample& sample = GetParam();
  InfoRecord info;
  // Success is expected for each sample, including those whose load ends in BADI: reading the
  // information does not require complete rows.
  ASSERT_EQ(code(infoFromFile(sample.format, path(), &info)), "RCOK");
  EXPECT_EQ(info->width, sample.width);
  EXPECT_EQ(info->height, sample.height);
  EXPECT_EQ(info->bitCount, 1u);
  // The size is that of the whole file, so bytes after the last row count too.
  EXPECT_EQ(info->fileSize, readFile(path()).size());
}

TEST_P(SampleFiles, LoadsAsAUserExpectsFromFileAndMemoryAlike) {
  const Sample& sample = GetParam();
  LoadingDocument fromFile(sample.format);
  ASSERT_EQ(code(loadedFilter()->loadImageData(path().c_str(), &fromFile.doc())), sample.load);
  LoadingDocument fromMemory(sample.format);
  // The input comes from the document here, which is why the load below gets an empty path.
  fromMemory.setMemoryInput(readFile(path()));
  ASSERT_EQ(code(loadedFilter()->loadImageData("", &fromMemory.doc())), sample.load);
  if (std::string(sample.load) != "RCOK") {
    EXPECT_EQ(fromFile.frameCount() + fromMemory.frameCount(), 0u);
    EXPECT_EQ(test_host::pixelCounts().outstanding(), 0) << "every buffer released";
    return;
  }
  EXPECT_EQ(fromFile.frame(0).width, sample.width);
  EXPECT_EQ(fromFile.frame(0).height, sample.height);
  EXPECT_EQ(fromFile.pixels(0), fromMemory.pixels(0));
}

TEST(SampleFilesPixels, TheTwoPaddedOtbFilesShowTheirSetBitsBlack) {
  LORQ_REQUIRE_SAMPLES();
  for (const char* name : {"ie-shane_face-padded.otb", "ie-shane_house-padded.otb"}) {
    const Bytes file = readFile(samplesDir() + name);
    // 4 header bytes, then 100 rows of 13 bytes; the pixels follow the bits.
    BitPicture picture{100, 100, {}};
    for (uint32_t y = 0; y < 100; ++y) {
      // Bits run from the most significant down. Pixel (10, 2) is in byte 4 + 2 * 13 + 1 = 31,
      // shifted right by 7 - 2 = 5. The last 4 of a row's 104 bits are padding and are not read.
      for (uint32_t x = 0; x < 100; ++x) picture.bits.push_back((file[4 + y * 13 + x / 8] >> (7 - x % 8)) & 1);
    }
    LoadingDocument document(OTA);
    document.setMemoryInput(file);
    ASSERT_EQ(code(loadedFilter()->loadImageData("", &document.doc())), "RCOK") << name;
    EXPECT_EQ(document.pixels(0), otbPixels(picture)) << name;
  }
}

// googletest accepts only letters, digits and underscores in these names, so "im-input.wbmp"
// becomes "im_input_wbmp". Two files that differ only in punctuation would collide, and names must
// be unique. The cast matters because isalnum is undefined for negative char values.
INSTANTIATE_TEST_SUITE_P(Shared, SampleFiles, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<Sample>& test) {
                           std::string name = test.param.file;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
