// Files written by general image tools (ImageMagick's convert, netpbm's pbmtowbmp) load in lorq
// to the same pixels as the tool itself decodes them to PBM. The tools are run on Linux only;
// a missing tool skips its tests, or fails them when LORQ_REQUIRE_PEERS=1 (see peers.h).
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "image_bytes.h"
#include "loaded_filter.h"
#include "peers.h"
#include "test_host.h"

namespace {

using namespace testing_support;

#if !defined(_WIN32)

std::string quoted(const std::string& path) { return "'" + path + "'"; }

// A PBM as netpbm and ImageMagick write it (P4 raw, or P1 plain): 1 is black.
BitPicture parsePbm(const Bytes& pbm) {
  size_t at = 0;
  const auto skipSpaceAndComments = [&] {
    while (at < pbm.size()) {
      if (pbm[at] == '#') {
        while (at < pbm.size() && pbm[at] != '\n') ++at;
      } else if (std::isspace(pbm[at])) {
        ++at;
      } else {
        break;
      }
    }
  };
  const auto number = [&] {
    skipSpaceAndComments();
    uint32_t value = 0;
    while (at < pbm.size() && std::isdigit(pbm[at])) value = value * 10 + uint32_t(pbm[at++] - '0');
    return value;
  };
  BitPicture picture;
  if (pbm.size() < 2 || pbm[0] != 'P' || (pbm[1] != '4' && pbm[1] != '1')) return picture;
  const bool raw = pbm[1] == '4';
  at = 2;
  picture.width = number();
  picture.height = number();
  ++at;  // the single white-space character before raw data
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x = 0; x < picture.width; ++x) {
      if (raw) {
        const size_t byte = at + size_t(y) * ((picture.width + 7) / 8) + x / 8;
        picture.bits.push_back(byte < pbm.size() ? (pbm[byte] >> (7 - x % 8)) & 1 : 0);
      } else {
        skipSpaceAndComments();
        picture.bits.push_back(at < pbm.size() && pbm[at++] == '1' ? 1 : 0);
      }
    }
  }
  return picture;
}

Bytes toPbm(const BitPicture& picture) {
  const std::string header = "P4\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
  return Bytes(header.begin(), header.end()) + packRows(picture);
}

// Which loaded pixels are black, as PBM bits.
std::vector<uint8_t> blackBits(const std::vector<uint32_t>& pixels) {
  std::vector<uint8_t> bits;
  for (uint32_t pixel : pixels) bits.push_back(pixel == kBlack ? 1 : 0);
  return bits;
}

class Interop : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(loadedFilter(), nullptr); }

  // Loads the file in lorq and compares its black pixels with the peer's decode.
  void expectSamePixelsAsPeer(uint32_t format, const std::string& file, const std::string& decodeCommand) {
    bool ok = false;
    const BitPicture peer = parsePbm(runPeer(decodeCommand, &ok));
    ASSERT_TRUE(ok) << decodeCommand;
    LoadingDocument document(format);
    ASSERT_EQ(code(loadedFilter()->loadImageData(file.c_str(), &document.doc())), "RCOK") << file;
    ASSERT_EQ(document.frame(0).width, peer.width) << file;
    ASSERT_EQ(document.frame(0).height, peer.height) << file;
    EXPECT_EQ(blackBits(document.pixels(0)), peer.bits) << file << " against " << decodeCommand;
  }
};

struct Size {
  uint32_t width, height;
};
const Size kSizes[] = {{1, 1}, {7, 3}, {8, 8}, {10, 5}, {13, 17}, {90, 112}, {257, 3}};

std::string sizeName(const Size& size) { return std::to_string(size.width) + "x" + std::to_string(size.height); }

// A peer that writes a format from a PBM file, and decodes what it wrote back to PBM.
struct Writer {
  const char* name;
  uint32_t format;
  const char* extension;
  bool imageMagick;                    // else netpbm (pbmtowbmp, wbmptopbm)
  uint32_t (*seed)(const Size& size);  // of the pattern: each writer sees other pictures
};

const Writer kWriters[] = {
    {"WbmpByImageMagick", WBM, ".wbmp", true, [](const Size& s) { return s.width; }},
    {"OtbByImageMagick", OTA, ".otb", true, [](const Size& s) { return s.height; }},
    {"WbmpByNetpbm", WBM, ".wbmp", false, [](const Size& s) { return s.width + s.height; }},
};

void PrintTo(const Writer& writer, std::ostream* out) { *out << writer.name; }

class PeerWrittenFiles : public Interop, public ::testing::WithParamInterface<Writer> {};

TEST_P(PeerWrittenFiles, LoadAsThePeerDecodesThem) {
  const Writer& writer = GetParam();
  LORQ_REQUIRE_PEER(peerInstalled(writer.imageMagick), peerName(writer.imageMagick));
  for (const Size& size : kSizes) {
    const std::string pbm = scratchFileForTest((sizeName(size) + ".pbm").c_str());
    const std::string file = scratchFileForTest((sizeName(size) + writer.extension).c_str());
    writeFile(pbm, toPbm(patternPicture(size.width, size.height, writer.seed(size))));
    const std::string write = writer.imageMagick ? imageMagick() + " " + quoted(pbm) + " " + quoted(file)
                                                 : "pbmtowbmp " + quoted(pbm) + " > " + quoted(file);
    const std::string decode =
        writer.imageMagick ? imageMagick() + " " + quoted(file) + " pbm:-" : "wbmptopbm " + quoted(file);
    bool ok = false;
    runPeer(write, &ok);
    ASSERT_TRUE(ok) << write;
    expectSamePixelsAsPeer(writer.format, file, decode);
  }
}

INSTANTIATE_TEST_SUITE_P(EachWriter, PeerWrittenFiles, ::testing::ValuesIn(kWriters),
                         [](const ::testing::TestParamInfo<Writer>& test) { return std::string(test.param.name); });

TEST_F(Interop, SampleFilesGiveThePixelsConvertDecodes) {
  LORQ_REQUIRE_SAMPLES();
  LORQ_REQUIRE_PEER(!imageMagick().empty(), "ImageMagick");
  const std::string convert = imageMagick() + " ";
  const struct {
    const char* file;
    uint32_t format;
    const char* peerFormat;
  } samples[] = {{"wuffs-bricks-nodither.wbmp", WBM, "wbmp"},
                 {"wuffs-hat.wbmp", WBM, "wbmp"},
                 {"wuffs-muybridge-frame-000.wbmp", WBM, "wbmp"},
                 {"ie-shane_face.wbmp", WBM, "wbmp"},
                 {"im-input.wbmp", WBM, "wbmp"},
                 {"reshane-640x426.wbmp", WBM, "wbmp"},
                 {"ie-shane_face-padded.otb", OTA, "otb"},
                 {"ie-shane_house-padded.otb", OTA, "otb"}};
  for (const auto& sample : samples) {
    const std::string path = samplesDir() + sample.file;
    expectSamePixelsAsPeer(sample.format, path, convert + sample.peerFormat + ":" + quoted(path) + " pbm:-");
  }
}

#else

TEST(Interop, PeersRunOnLinuxOnly) { GTEST_SKIP() << "the interop peers are run by the Linux build"; }

#endif

}  // namespace
