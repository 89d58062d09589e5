// The two row layouts of OTB: rows padded to whole bytes (what the filter reads and writes, and
// ImageMagick too), and one continuous stream of bits, as newer tools write it (image-extras'
// 100 x 100 samples are 1254 bytes with 8-bit sizes, 1256 with 16-bit ones, instead of 1304).
// The continuous files are written here from the format's definition, from the pixels
// ImageMagick decodes from the padded samples; one of them exists as a real file to compare with.
#include <gtest/gtest.h>

#include <random>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "peer_tools.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::samplesDir;
using testing_support::writeFile;

// An OTB file of continuous rows: the header (8- or 16-bit sizes, depth 1) and the pixels as one
// stream of bits, most significant bit first, the last byte filled up with zeros.
std::vector<uint8_t> continuousOtb(const Bits& bits, bool sixteenBitSizes) {
  std::vector<uint8_t> file;
  if (sixteenBitSizes) {
    file = {0x10, uint8_t(bits.width >> 8), uint8_t(bits.width), uint8_t(bits.height >> 8), uint8_t(bits.height), 1};
  } else {
    file = {0x00, uint8_t(bits.width), uint8_t(bits.height), 1};
  }
  const size_t header = file.size();
  file.resize(header + (size_t(bits.width) * bits.height + 7) / 8, 0);
  for (size_t i = 0; i < bits.set.size(); ++i) {
    if (bits.set[i]) file[header + i / 8] |= uint8_t(0x80 >> (i % 8));
  }
  return file;
}

Bits decodedByImageMagick(const std::string& otbPath) {
  bool ok = false;
  const Bits bits = readPbm(runPeer(testing_support::imageMagick() + " 'otb:" + otbPath + "' pbm:- 2>/dev/null", &ok));
  EXPECT_TRUE(ok && bits.ok) << "ImageMagick could not read " << otbPath;
  return bits;
}

// The pixels of lorq's PNG of an OTB file: black for a set bit, the handset green for a clear one.
Bits readByLorq(const std::string& otbPath, const std::string& folder) {
  const LorqRun run = runLorq({"convert", otbPath, folder + "/read.png"});
  EXPECT_EQ(run.status, 0) << run.errors;
  const Image image = readPng(readFile(folder + "/read.png"));
  Bits bits;
  bits.width = image.width;
  bits.height = image.height;
  for (const Colour& c : image.pixels) bits.set.push_back(c == kBlack);
  bits.ok = image.width > 0;
  for (const Colour& c : image.pixels) {
    if (c != kBlack && c != kGreen) bits.ok = false;
  }
  return bits;
}

TEST(OtbRows, ContinuousFilesReadToThePicturesOfTheirPaddedTwins) {
  LORQ_REQUIRE_SAMPLES();
  LORQ_REQUIRE_PEER(!testing_support::imageMagick().empty(), "ImageMagick");
  const std::string folder = freshFolder("otb-continuous");
  struct Twin {
    const char* padded;
    bool sixteenBitSizes;
    size_t size;
  };
  for (const Twin& twin :
       {Twin{"ie-shane_face-padded.otb", false, 1254}, Twin{"ie-shane_house-padded.otb", false, 1254},
        Twin{"ie-shane_face-padded.otb", true, 1256}}) {
    SCOPED_TRACE(std::string(twin.padded) + (twin.sixteenBitSizes ? ", 16-bit sizes" : ", 8-bit sizes"));
    const Bits reference = decodedByImageMagick(samplesDir() + twin.padded);
    ASSERT_EQ(reference.width, 100u);
    ASSERT_EQ(reference.height, 100u);
    const std::vector<uint8_t> continuous = continuousOtb(reference, twin.sixteenBitSizes);
    ASSERT_EQ(continuous.size(), twin.size);
    const std::string path = folder + "/continuous.otb";
    writeFile(path, continuous);
    EXPECT_EQ(readByLorq(path, folder).rows(), reference.rows());
    // The padded file itself is unaffected.
    EXPECT_EQ(readByLorq(samplesDir() + twin.padded, folder).rows(), reference.rows());
    const LorqRun info = runLorq({"info", path});
    EXPECT_EQ(info.outputText(), path + ": OTB, 100 x 100, 1 bit per pixel, " + std::to_string(twin.size) +
                                     " bytes, Nokia Logo Bitmap, rows continuous\n");
  }
  // The one written from the face with 16-bit sizes is the real file, byte for byte.
  const Bits face = decodedByImageMagick(samplesDir() + "ie-shane_face-padded.otb");
  EXPECT_EQ(continuousOtb(face, true), readFile(samplesDir() + "ie-shane_face_16.otb"));
}

TEST(OtbRows, LorqWritesContinuousRowsOnRequestAndPaddedOtherwise) {
  LORQ_REQUIRE_SAMPLES();
  const std::string folder = freshFolder("otb-write-continuous");
  const std::string face = samplesDir() + "ie-shane_face-padded.otb";
  ASSERT_EQ(runLorq({"convert", "--otb-rows", "continuous", face, folder + "/face.otb"}).status, 0);
  EXPECT_EQ(readFile(folder + "/face.otb"), readFile(samplesDir() + "ie-shane_face_16.otb"))
      << "the layout of the real continuous file";
  ASSERT_EQ(runLorq({"convert", face, folder + "/padded.otb"}).status, 0);
  EXPECT_EQ(readFile(folder + "/padded.otb").size(), 6u + 13 * 100);
  EXPECT_EQ(readOtb(readFile(folder + "/padded.otb")).rows(), readByLorq(face, folder).rows());
}

TEST(OtbRows, BothLayoutsRoundTripAtEveryKindOfWidth) {
  const std::string folder = freshFolder("otb-round-trip");
  std::mt19937 random(15u);
  for (uint32_t width : {1u, 7u, 8u, 9u, 13u, 100u}) {
    for (uint32_t height : {1u, 2u, 3u, 17u}) {
      SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
      std::vector<std::string> rows(height, std::string(width, '.'));
      for (std::string& row : rows) {
        for (char& c : row) c = random() % 2 ? '#' : '.';
      }
      writeFile(folder + "/in.otb", otbFile(rows));
      ASSERT_EQ(runLorq({"convert", "--otb-rows=continuous", folder + "/in.otb", folder + "/joined.otb"}).status, 0);
      const std::vector<uint8_t> joined = readFile(folder + "/joined.otb");
      EXPECT_EQ(joined, continuousOtb(readOtb(otbFile(rows)), true));
      // Where both layouts take the same number of bytes (7 x 2: two bytes either way), a file
      // reads as padded rows, as the filter and every other reader take it.
      const bool sameLength = joined.size() == otbFile(rows).size();
      const LorqRun back = runLorq({"convert", folder + "/joined.otb", folder + "/padded.otb"});
      ASSERT_EQ(back.status, 0) << back.errors;
      EXPECT_EQ(readOtb(readFile(folder + "/padded.otb")).rows(), sameLength ? readOtb(joined).rows() : rows);
    }
  }
}

}  // namespace
}  // namespace cli_test
