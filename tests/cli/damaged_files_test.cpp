// lorq info and lorq convert over a folder of damaged files: the real samples and a small file of
// every input format (the picture fuzz target's seeds), each cut short at several places and with
// bytes flipped. Nothing crashes; a refused file is refused by both commands alike, with one line
// naming it and the cause, and the status of a damaged (4) or unsupported (5) file; a file that
// info accepts, convert converts.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "lorq_runner.h"
#include "test_support.h"

namespace cli_test {
namespace {

namespace fs = std::filesystem;
using testing_support::readFile;
using testing_support::writeFile;

struct Source {
  std::string name;  // with the extension that names its format
  std::vector<uint8_t> bytes;
};

// The fuzz seeds start with the byte that chooses the reader; the rest is the file.
std::string extensionOfSeed(const std::string& seed) {
  const std::string kind = seed.substr(0, seed.find('-'));
  if (kind == "pnm") return seed.substr(seed.rfind('-') + 1);
  if (kind == "jpeg") return "jpg";
  if (kind == "tiff") return "tif";
  return kind;
}

std::vector<Source> sources() {
  std::vector<Source> found;
  for (const auto& entry : fs::directory_iterator(std::string(LORQ_SOURCE_DIR) + "/fuzz/corpus/picture")) {
    std::vector<uint8_t> bytes = readFile(entry.path().string());
    if (bytes.size() < 2) continue;
    bytes.erase(bytes.begin());
    const std::string seed = entry.path().filename().string();
    found.push_back({seed + "." + extensionOfSeed(seed), bytes});
  }
  const std::string samples = testing_support::samplesDir();
  if (fs::is_directory(samples)) {
    for (const auto& entry : fs::recursive_directory_iterator(samples)) {
      const std::string extension = entry.path().extension().string();
      if (extension == ".wbmp" || extension == ".otb" || extension == ".gif") {
        found.push_back({"sample-" + entry.path().filename().string(), readFile(entry.path().string())});
      }
    }
  }
  return found;
}

// Cut short at a quarter, a half, three quarters and one byte before the end; three bytes
// flipped at places the seed chooses.
std::vector<Source> damagedCopies(const Source& source, std::mt19937& random) {
  std::vector<Source> copies;
  const size_t size = source.bytes.size();
  for (const size_t keep : {size / 4, size / 2, size * 3 / 4, size - 1}) {
    if (keep == 0) continue;
    copies.push_back({"cut" + std::to_string(keep) + "-" + source.name,
                      std::vector<uint8_t>(source.bytes.begin(), source.bytes.begin() + long(keep))});
  }
  for (int flip = 0; flip < 3; ++flip) {
    std::vector<uint8_t> bytes = source.bytes;
    const size_t at = random() % size;
    bytes[at] = uint8_t(bytes[at] ^ (1u << (random() % 8)));
    copies.push_back({"flip" + std::to_string(at) + "-" + source.name, bytes});
  }
  return copies;
}

TEST(DamagedFiles, InfoAndConvertRefuseThemAlikeInOneLine) {
  const std::string folder = freshFolder("damaged");
  std::mt19937 random(15u);
  std::vector<std::string> files;
  for (const Source& source : sources()) {
    for (const Source& copy : damagedCopies(source, random)) {
      writeFile(folder + "/" + copy.name, copy.bytes);
      files.push_back(folder + "/" + copy.name);
    }
  }
  ASSERT_GT(files.size(), 100u);
  size_t refused = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    const LorqRun info = runLorq({"info", file});
    const LorqRun convert = runLorq({"convert", file, folder + "/out.png"});
    ASSERT_LT(info.status, 128) << "info ended by a signal";
    ASSERT_LT(convert.status, 128) << "convert ended by a signal";
    EXPECT_EQ(info.status, convert.status) << info.errors << convert.errors;
    if (info.status == 0) continue;
    ++refused;
    EXPECT_TRUE(info.status == 4 || info.status == 5) << info.status << ": " << info.errors;
    EXPECT_EQ(info.errors, convert.errors);
    EXPECT_EQ(info.errors.rfind("lorq: " + file + ": ", 0), 0u) << info.errors;
    EXPECT_EQ(info.errors.find('\n'), info.errors.size() - 1) << "one line: " << info.errors;
    EXPECT_EQ(info.errors.find("(BADI)"), std::string::npos) << "no result code without --verbose";
    EXPECT_TRUE(info.output.empty());
  }
  EXPECT_GT(refused, files.size() / 2) << "most damaged copies are refused";
  fs::remove(folder + "/out.png");
}

}  // namespace
}  // namespace cli_test
