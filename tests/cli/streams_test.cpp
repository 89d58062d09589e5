// "-" for standard input and standard output: memory input and memory output through the filter,
// PNG, JPEG and GIF recognised by their bytes, and the same bytes as through files.
#include <gtest/gtest.h>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Nine pixels a row is one more than a byte holds, so one-bit rows of this picture do not end on a
// byte boundary.
const std::vector<std::string> kRows = {"#..#.##.#", ".##.#..#."};

// The conversion between named files is the reference: its bytes are read back and compared with
// what the piped run wrote, so no expected bytes are spelled out here. The first run takes its
// format from the output's extension; "-" has none, so the second names it with --to.
TEST(Streams, APictureOnStandardInputBecomesTheSameFileOnStandardOutput) {
  const std::string folder = freshFolder("streams");
  const std::vector<uint8_t> png = pngBytes(imageFromRows(kRows));
  writeFile(folder + "/in.png", png);
  for (const char* format : {"otb", "wbmp"}) {
    SCOPED_TRACE(format);
    const LorqRun throughFile = runLorq({"convert", folder + "/in.png", folder + "/out." + format});
    ASSERT_EQ(throughFile.status, 0) << throughFile.errors;
    LorqOptions options;
    options.input = png;
    const LorqRun throughPipes = runLorq({"convert", "--to", format, "-", "-"}, options);
    ASSERT_EQ(throughPipes.status, 0) << throughPipes.errors;
    EXPECT_EQ(throughPipes.output, readFile(folder + "/out." + format));
    EXPECT_EQ(throughPipes.errors, "");
  }
}

// Both runs get the same OTB bytes and differ in --from alone, so the refusal in the second comes
// from the unnamed format and not from a bad file.
TEST(Streams, AHandsetFileOnStandardInputNeedsItsFormatNamed) {
  LorqOptions options;
  options.input = otbFile(kRows);
  LorqRun run = runLorq({"convert", "--from", "otb", "-", "--to", "png", "-"}, options);
  ASSERT_EQ(run.status, 0) << run.errors;
  const Image image = readPng(run.output);
  // The width is asserted before pixels are looked up, so a picture of the wrong width stops the
  // test here. Row 0 starts with "#.", which comes back as black and then the green background.
  ASSERT_EQ(image.width, 9u);
  EXPECT_EQ(image.at(0, 0), kBlack);
  EXPECT_EQ(image.at(1, 0), kGreen);

  run = runLorq({"convert", "-", "--to", "png", "-"}, options);
  EXPECT_EQ(run.status, 5);
  EXPECT_EQ(
      run.errors,
      "lorq: standard input: not a picture lorq knows by its bytes (OTB and WBMP on standard input need --from)\n");
  // A refused input must leave standard output empty, or a program reading the pipe would take the
  // remains for a picture.
  EXPECT_TRUE(run.output.empty());
}

TEST(Streams, JpegAndGifOnStandardInputAreRecognisedByTheirBytes) {
  Image flat(8, 8, kBlack);
  // All 64 indices are 0, the black palette entry, so the GIF shows the same flat black square as
  // the JPEG and both must give eight rows of "########". JPEG is lossy, but a flat colour reduced
  // to one bit a pixel leaves little room for that to show.
  const std::vector<uint8_t> gif = gifBytes(8, 8, {kBlack, kWhite}, std::vector<uint8_t>(64, 0), -1, false);
  for (const std::vector<uint8_t>& bytes : {jpegBytes(flat, 90), gif}) {
    LorqOptions options;
    options.input = bytes;
    const LorqRun run = runLorq({"convert", "--to", "otb", "-", "-"}, options);
    ASSERT_EQ(run.status, 0) << run.errors;
    EXPECT_EQ(readOtb(run.output).rows(), std::vector<std::string>(8, "########"));
  }
}

// A regular file is mapped into memory; standard input and a file that is no regular file (here
// /dev/stdin, a pipe) are read through a stream. Each way gives the same output.
TEST(Streams, AFileAPipeAndStandardInputReadAlike) {
  const std::string folder = freshFolder("read-alike");
  Image photo(1024, 512);  // large enough to be shrunk on load
  for (uint32_t y = 0; y < photo.height; ++y) {
    // The blue value keeps the low eight bits of x ^ y: at x = 300, y = 5 the pixel is 75, 2 and
    // 297 - 256 = 41. Red and green run slowly from 0 to 255 across the picture while blue changes
    // from pixel to pixel.
    for (uint32_t x = 0; x < photo.width; ++x) photo.at(x, y) = {uint8_t(x / 4), uint8_t(y / 2), uint8_t(x ^ y), 255};
  }
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> options;
  };
  // The OTB case passes --from for the named file too, so that the three command lines of a case
  // differ in nothing but the input.
  const Case cases[] = {{"photo.jpg", jpegBytes(photo, 90), {"--fit", "72x28"}},
                        {"logo.png", pngBytes(imageFromRows(kRows)), {}},
                        {"logo.otb", otbFile(kRows), {"--from", "otb"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder + "/" + c.name;
    writeFile(path, c.bytes);
    LorqOptions options;
    // Standard input is filled for the named file as well, where the arguments do not refer to it.
    options.input = c.bytes;
    std::vector<std::vector<uint8_t>> outputs;
    for (const std::string& input : {path, std::string("/dev/stdin"), std::string("-")}) {
      std::vector<std::string> arguments = {"convert", "--to", "wbmp"};
      arguments.insert(arguments.end(), c.options.begin(), c.options.end());
      arguments.insert(arguments.end(), {input, "-"});
      const LorqRun run = runLorq(arguments, options);
      // An assertion leaves the test, so outputs holds three entries by the time they are
      // compared: the file, /dev/stdin and "-", in that order.
      ASSERT_EQ(run.status, 0) << input << ": " << run.errors;
      outputs.push_back(run.output);
    }
    EXPECT_EQ(outputs[1], outputs[0]);
    EXPECT_EQ(outputs[2], outputs[0]);
  }
}

TEST(Streams, EmptyStandardInputIsNotAWellFormedFile) {
  // With --from given, the format need not be recognised from the bytes, and the run ends with 4
  // for an empty input instead of the 5 for an unknown picture.
  const LorqRun run = runLorq({"convert", "--from", "wbmp", "-", freshFolder("empty-input") + "/out.png"});
  EXPECT_EQ(run.status, 4);
  EXPECT_EQ(run.errors, "lorq: standard input: nothing was read (it is empty)\n");
}

TEST(Streams, AFullStandardOutputIsAWriteError) {
  const std::string folder = freshFolder("full");
  writeFile(folder + "/in.wbmp", wbmpFile(kRows));
  LorqOptions options;
  // Linux lets /dev/full be opened and then fails each write to it with "no space left", so the
  // error arises while writing and not while opening.
  options.stdoutPath = "/dev/full";
  for (const char* format : {"otb", "png"}) {
    SCOPED_TRACE(format);
    const LorqRun run = runLorq({"convert", "--to", format, folder + "/in.wbmp", "-"}, options);
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(run.errors, "lorq: standard output: no space left on the device\n");
  }
  // info writes a short text instead of a picture. Such output can sit in a buffer until the end
  // of the run, so a failure at the last flush has to reach the exit status too.
  const LorqRun info = runLorq({"info", folder + "/in.wbmp"}, options);
  EXPECT_EQ(info.status, 7);
  EXPECT_EQ(info.errors, "lorq: standard output: no space left on the device\n");
}

}  // namespace
}  // namespace cli_test
