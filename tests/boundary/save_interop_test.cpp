// Files that lorq writes, read by other programs: ImageMagick (convert, both formats) and
// netpbm (`wbmptopbm`) must see the same black and white pixels as lorq's own load, and the
// picture that was saved. OTB's light green background counts as white. A missing peer skips
// the test, or fails it when LORQ_REQUIRE_PEERS=1.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "frame_builder.h"
#include "interface/save_options.h"
#include "loaded_filter.h"
#include "peers.h"

namespace {

using namespace testing_support;

// A decoded picture as 1 for black and 0 for anything light.
struct DarkMask {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> dark;
  bool operator==(const DarkMask& o) const { return width == o.width && height == o.height && dark == o.dark; }
};

std::ostream& operator<<(std::ostream& out, const DarkMask& mask) {
  out << mask.width << " x " << mask.height << "\n";
  for (uint32_t y = 0; y < mask.height && y < 16; ++y) {
    for (uint32_t x = 0; x < mask.width && x < 72; ++x) out << (mask.dark[size_t(y) * mask.width + x] ? '#' : '.');
    out << "\n";
  }
  return out;
}

DarkMask maskOf(const BitPicture& picture) { return {picture.width, picture.height, picture.bits}; }

// The header of a binary netpbm file: magic, width, height and (for gray maps) the maximum,
// comments skipped; *offset ends at the first pixel byte.
bool readNetpbmHeader(const Bytes& file, const char* magic, int numbers, uint32_t* values, size_t* offset) {
  if (file.size() < 2 || file[0] != magic[0] || file[1] != magic[1]) return false;
  size_t at = 2;
  for (int i = 0; i < numbers; ++i) {
    while (at < file.size() && (std::isspace(file[at]) || file[at] == '#')) {
      if (file[at] == '#') {
        while (at < file.size() && file[at] != '\n') ++at;
      } else {
        ++at;
      }
    }
    uint32_t value = 0;
    bool digits = false;
    while (at < file.size() && std::isdigit(file[at])) value = value * 10 + uint32_t(file[at++] - '0'), digits = true;
    if (!digits) return false;
    values[i] = value;
  }
  *offset = at + 1;  // one whitespace byte ends the header
  return true;
}

// A PGM (P5, 8-bit) as ImageMagick writes it: dark below the middle gray.
DarkMask maskOfPgm(const Bytes& file) {
  uint32_t values[3] = {};
  size_t at = 0;
  DarkMask mask;
  if (!readNetpbmHeader(file, "P5", 3, values, &at) || values[2] != 255) return mask;
  mask.width = values[0];
  mask.height = values[1];
  if (file.size() < at + size_t(mask.width) * mask.height) return {};
  for (size_t i = 0; i < size_t(mask.width) * mask.height; ++i) mask.dark.push_back(file[at + i] < 128);
  return mask;
}

// A PBM (P4): rows of whole bytes, 1 is black.
DarkMask maskOfPbm(const Bytes& file) {
  uint32_t values[2] = {};
  size_t at = 0;
  DarkMask mask;
  if (!readNetpbmHeader(file, "P4", 2, values, &at)) return mask;
  mask.width = values[0];
  mask.height = values[1];
  const size_t rowBytes = (mask.width + 7) / 8;
  if (file.size() < at + rowBytes * mask.height) return {};
  for (uint32_t y = 0; y < mask.height; ++y) {
    for (uint32_t x = 0; x < mask.width; ++x) mask.dark.push_back((file[at + y * rowBytes + x / 8] >> (7 - x % 8)) & 1);
  }
  return mask;
}

// lorq's own load of the file: black is dark; white and the OTB green are light.
DarkMask maskOfLorqLoad(uint32_t formatId, const std::string& path) {
  test_host::TestDocument document(formatId);
  DarkMask mask;
  const uint32_t result = loadedFilter()->loadImageData(path.c_str(), &document.doc());
  EXPECT_EQ(code(result), "RCOK") << path;
  if (result != RCOK) return mask;
  const ImageFrame& frame = document.frame(0);
  mask.width = frame.width;
  mask.height = frame.height;
  for (uint32_t pixel : pixelsAt(frame.pixels, frame.width, frame.height)) mask.dark.push_back(pixel == kBlack);
  test_host::countedFreePixels(frame.pixels);  // the host's buffer: the loaded frame does not own it
  return mask;
}

// Runs a shell command; true when it succeeded.
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

std::string quoted(const std::string& path) { return "'" + path + "'"; }

struct Written {
  std::string path;
  BitPicture picture;
};

// Saves a picture of the given depth through SaveImageData into a scratch file.
Written writeWithLorq(uint32_t formatId, uint32_t bits, uint32_t width, uint32_t height) {
  Written written{scratchPath("save-interop-" + std::to_string(bits) + "-" + std::to_string(width) + "x" +
                              std::to_string(height) + (formatId == OTA ? ".otb" : ".wbmp")),
                  patternPicture(width, height, bits * 31 + width)};
  SaveDocument document(frameFromPicture(bits, written.picture));
  glib::OTASave otb;
  glib::WBMSave wbmp;
  otb.dither = wbmp.dither = 0;
  glib::ImageSave* options = formatId == OTA ? static_cast<glib::ImageSave*>(&otb) : &wbmp;
  EXPECT_EQ(code(loadedFilter()->saveImageData(written.path.c_str(), document.doc(), options)), "RCOK");
  return written;
}

struct Shape {
  uint32_t bits, width, height;
};
// Widths that are and are not multiples of 8, one row, one column, a logo's size.
const Shape kShapes[] = {{1, 13, 7}, {8, 8, 3}, {32, 72, 14}, {8, 33, 1}, {32, 1, 9}, {1, 100, 40}};

// A peer that reads a format lorq wrote, into a netpbm file whose dark pixels it shows.
struct Reader {
  const char* name;
  uint32_t format;
  bool imageMagick;  // to PGM by convert; else netpbm's wbmptopbm to PBM
};

const Reader kReaders[] = {
    {"OtbByImageMagick", OTA, true},
    {"WbmpByImageMagick", WBM, true},
    {"WbmpByNetpbm", WBM, false},
};

void PrintTo(const Reader& reader, std::ostream* out) { *out << reader.name; }

class SaveInterop : public ::testing::TestWithParam<Reader> {};

TEST_P(SaveInterop, ThePeerReadsWhatLorqWrites) {
  const Reader& reader = GetParam();
  LORQ_REQUIRE_PEER(peerInstalled(reader.imageMagick), peerName(reader.imageMagick));
  for (const Shape& shape : kShapes) {
    const Written written = writeWithLorq(reader.format, shape.bits, shape.width, shape.height);
    const std::string decoded = written.path + (reader.imageMagick ? ".pgm" : ".pbm");
    const std::string command =
        reader.imageMagick ? imageMagick() + " " + quoted(written.path) + " -depth 8 " + quoted("pgm:" + decoded)
                           : "wbmptopbm " + quoted(written.path) + " > " + quoted(decoded) + " 2>/dev/null";
    ASSERT_TRUE(run(command)) << "could not read " << written.path << ": " << command;
    const DarkMask peer = reader.imageMagick ? maskOfPgm(readFile(decoded)) : maskOfPbm(readFile(decoded));
    EXPECT_EQ(peer, maskOfLorqLoad(reader.format, written.path)) << written.path;
    EXPECT_EQ(peer, maskOf(written.picture)) << written.path;
  }
}

INSTANTIATE_TEST_SUITE_P(EachReader, SaveInterop, ::testing::ValuesIn(kReaders),
                         [](const ::testing::TestParamInfo<Reader>& test) { return std::string(test.param.name); });

}  // namespace
