// Every class of failure: its exit status, its one-line message naming the file and what went
// wrong, and no output file left behind (nor a temporary one), an existing one kept as it was.
#include <gtest/gtest.h>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

#include <filesystem>

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;
namespace fs = std::filesystem;

// Replaces every "F" that starts a word or an option's value and ends it or a folder name with the
// folder: "F/x.png", "--filter=F/none.so", "F".
std::string inFolder(const std::string& text, const std::string& folder) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Both neighbours are looked at, so that other words keep their F: in "lorq: F/ok.png" it
    // stands between a space and a slash and is replaced, while in "--to FORMAT -o DIR" an O
    // follows and it stays. An F after a quotation mark is left alone too.
    if (text[i] == 'F' && (i + 1 == text.size() || text[i + 1] == '/') &&
        (i == 0 || text[i - 1] == ' ' || text[i - 1] == '=')) {
      // The folder goes to the output and is not scanned again, so an F in its own path does no
      // harm.
      out += folder;
    } else {
      out += text[i];
    }
  }
  return out;
}

// One run of lorq and what it must answer. The arguments and the message both pass through
// inFolder, because the folder's path is not known when the tables are written.
struct FailureCase {
  std::vector<std::string> arguments;  // "F/..." names a file in the case's folder
  // In the tables 2 is a wrong command line, 3 an input or module that cannot be opened, 4 a
  // damaged file, 5 something unsupported, 6 a lack of memory and 7 an output that cannot be
  // written.
  int status;
  std::string message;  // the whole of standard error, or its start when it ends with "..."
};

// The files the cases use, made once in the folder.
void makeInputs(const std::string& folder) {
  // These files have to exist before runCases is called, since it lists the folder at its start
  // and expects the same names after every run.
  writeFile(folder + "/ok.png", pngBytes(imageFromRows({"#.", ".#"})));
  // PNG's signature, the length 13 of the first chunk and half of the chunk's name, IHDR.
  writeFile(folder + "/broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'});
  Image checks(64, 64);
  for (uint32_t y = 0; y < 64; ++y) {
    // Squares of 4 pixels put edges inside JPEG's blocks of 8 x 8, so the blocks are not flat and
    // the picture data takes up more of the file.
    for (uint32_t x = 0; x < 64; ++x) checks.at(x, y) = (x / 4 + y / 4) % 2 ? kBlack : kWhite;
  }
  std::vector<uint8_t> jpeg = jpegBytes(checks, 90);
  jpeg.resize(jpeg.size() * 3 / 4);  // cut inside the picture data, after the headers
  writeFile(folder + "/truncated.jpg", jpeg);
  // The signature is whole, but three bytes follow where GIF has a screen descriptor of seven.
  writeFile(folder + "/junk.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3});
  // Type 0, 8 x 2 pixels, but one byte of rows where two are needed: 5 bytes in place of 6.
  writeFile(folder + "/short.wbmp", {0x00, 0x00, 0x08, 0x02, 0xFF});
  // An 8 x 1 picture of 2 bits per pixel with both of its data bytes present, so the depth is the
  // one thing to refuse.
  writeFile(folder + "/deep.otb", {0x10, 0x00, 0x08, 0x00, 0x01, 0x02, 0xFF, 0xFF});
  writeFile(folder + "/notes.txt", {'h', 'i'});
  writeFile(folder + "/picture.bmp", {'B', 'M', 0, 0, 0, 0});
  writeFile(folder + "/empty.png", {});
  writeFile(folder + "/empty.otb", {});
  // A folder with a picture's name: as an input it gives status 3, as an output 7.
  fs::create_directories(folder + "/a-folder.wbmp");
  // Headers that claim far more than the 12 bytes hold: 40000 x 40000 and 20000 x 20000.
  writeFile(folder + "/claims-40000.wbmp", {0x00, 0x00, 0x82, 0xB8, 0x40, 0x82, 0xB8, 0x40, 0xFF, 0xFF, 0xFF, 0xFF});
  // WBMP writes sizes in groups of 7 bits, the top bit saying that more follow: 0x81 0x9C 0x20 is
  // 1 * 16384 + 28 * 128 + 32 = 20000. Rows of 2500 bytes, 20000 of them, and the 8 bytes of
  // header make the 50000008 in the message.
  writeFile(folder + "/claims-20000.wbmp", {0x00, 0x00, 0x81, 0x9C, 0x20, 0x81, 0x9C, 0x20, 0xFF, 0xFF, 0xFF, 0xFF});
  // Ends after the first byte of the width.
  writeFile(folder + "/cut-header.otb", {0x10, 0x00});
  // Here the sizes take one byte each: width 0, height 8.
  writeFile(folder + "/no-width.otb", {0x00, 0x00, 0x08, 0x01, 0xFF});
  writeFile(folder + "/type-1.wbmp", {0x01, 0x00, 0x08, 0x01, 0xFF});
  // The top bit of the second byte announces extension headers; the size and the row after it are
  // in order.
  writeFile(folder + "/extended.wbmp", {0x00, 0x80, 0x08, 0x01, 0xFF});
  // 3600 megapixels, far over the default limit of 256. The header alone must be enough to refuse
  // it, since no picture data follows.
  writeFile(folder + "/huge.png", pngHeaderOnly(60000, 60000));
  // One pixel wider than the 65535 that OTB's two-byte width can hold, yet small enough in pixels
  // to be read, so the refusal comes when the OTB is to be written.
  writeFile(folder + "/wide.png", pngBytes(Image(65536, 1, kBlack)));
}

void expectMessage(const std::string& errors, const std::string& message) {
  // With "..." the text before the dots must match and the rest is free, for endings that a
  // library or the system words. The one line break must still be the last character.
  if (message.size() > 3 && message.compare(message.size() - 3, 3, "...") == 0) {
    EXPECT_EQ(errors.substr(0, message.size() - 3), message.substr(0, message.size() - 3)) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
  } else {
    EXPECT_EQ(errors, message);
  }
}

void runCases(const std::vector<FailureCase>& cases, const std::string& folder, const LorqOptions& options = {}) {
  // Listed once, before the first case: a file that one case leaves behind makes the later cases
  // fail too, so look at the first failure. Names are compared here, not contents; a test that
  // cares about an existing file's bytes reads them itself.
  const std::vector<std::string> before = filesIn(folder);
  for (const FailureCase& c : cases) {
    std::vector<std::string> arguments;
    std::string shown;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(inFolder(argument, folder));
      // The trace keeps the short "F/..." form, so a failure can be found in the table by its
      // text.
      shown += argument + " ";
    }
    SCOPED_TRACE(shown);
    const LorqRun run = runLorq(arguments, options);
    EXPECT_EQ(run.status, c.status);
    expectMessage(run.errors, inFolder(c.message, folder));
    EXPECT_TRUE(run.output.empty());
    EXPECT_EQ(filesIn(folder), before) << "no output and no temporary file";
  }
}

TEST(Failures, AWrongCommandLineIsAUsageError) {
  const std::string folder = freshFolder("usage");
  makeInputs(folder);
  // No F/a.otb is made, yet the info cases that name it expect a usage error and not a missing
  // file: the command line is judged before an input is opened. The last case works likewise, as
  // ok.gif does not exist and the clash is found from the names alone.
  runCases(
      {
          {{"frobnicate"}, 2, "lorq: no command 'frobnicate' (see 'lorq --help')\n"},
          {{"info"}, 2, "lorq: no file given (see 'lorq info --help')\n"},
          {{"info", "--bogus", "F/a.otb"}, 2, "lorq: unknown option '--bogus' (see 'lorq info --help')\n"},
          {{"info", "--from", "bmpx", "F/a.otb"},
           2,
           "lorq: --from takes png, jpeg, gif, bmp, pnm, webp, tiff, otb or wbmp, not 'bmpx' (see 'lorq info "
           "--help')\n"},
          {{"info", "--fromm", "otb", "F/a.otb"},
           2,
           "lorq: unknown option '--fromm'; did you mean '--from'? (see 'lorq info --help')\n"},
          {{"convert", "--fti=72x14", "F/ok.png", "F/a.otb"},
           2,
           "lorq: unknown option '--fti=72x14'; did you mean '--fit'? (see 'lorq convert --help')\n"},
          {{"conver", "F/ok.png", "F/a.otb"},
           2,
           "lorq: no command 'conver'; did you mean 'convert'? (see 'lorq --help')\n"},
          {{"ifno", "F/ok.png"}, 2, "lorq: no command 'ifno'; did you mean 'info'? (see 'lorq --help')\n"},
          {{"--verison"}, 2, "lorq: unknown option '--verison'; did you mean '--version'? (see 'lorq --help')\n"},
          {{"convert", "--to", "otb", "F/ok.png", "F/a.wbmp"},
           2,
           "lorq: F/a.wbmp: its name says .wbmp but --to says otb (rename the output, or leave out --to)\n"},
          {{"convert", "--otb-rows", "continuous", "F/ok.png", "F/a.wbmp"}, 2, "lorq: --otb-rows is for OTB output\n"},
          {{"convert", "F/ok.png"},
           2,
           "lorq: give one input and one output, or --to FORMAT -o DIR IN... (see 'lorq convert --help')\n"},
          {{"convert", "-o", "F", "F/ok.png"},
           2,
           "lorq: -o needs --to to name the output format (see 'lorq convert --help')\n"},
          {{"convert", "--dither", "sometimes", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --dither takes auto, fs, atkinson, ordered or none, not 'sometimes' (see 'lorq convert --help')\n"},
          {{"convert", "--fit", "72x0", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --fit takes a size such as 72x14 or 72x28, not '72x0' (see 'lorq convert --help')\n"},
          {{"convert", "--canvas", "72", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --canvas takes a size such as 72x14 or 72x28, not '72' (see 'lorq convert --help')\n"},
          {{"convert", "--fit", "72x14", "--canvas", "72x28", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --fit and --canvas exclude each other: give one (see 'lorq convert --help')\n"},
          {{"convert", "--crop", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --crop needs --canvas WxH (see 'lorq convert --help')\n"},
          {{"convert", "--threshold", "101%", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --threshold takes a percentage from 0% to 100%, such as 50%, not '101%' (see 'lorq convert "
           "--help')\n"},
          {{"convert", "--threshold", "50%", "--dither", "atkinson", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --threshold is a reduction without dithering: it excludes --dither fs, atkinson and ordered (see "
           "'lorq convert --help')\n"},
          {{"convert", "--background", "grey", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --background takes white, black or #rrggbb, not 'grey' (see 'lorq convert --help')\n"},
          {{"convert", "--tree-depth", "4", "F/ok.png", "F/a.otb"},
           2,
           "lorq: unknown option '--tree-depth' (see 'lorq convert --help')\n"},
          {{"convert", "--scale", "0", "F/ok.png", "F/a.png"},
           2,
           "lorq: --scale takes a whole number from 1 to 64, not '0' (see 'lorq convert --help')\n"},
          {{"convert", "--scale", "2", "F/ok.png", "F/a.otb"}, 2, "lorq: --scale is for PNG output\n"},
          {{"convert", "--to", "bmp", "F/ok.png", "-"}, 2, "lorq: --to takes otb, wbmp, png or pbm, not 'bmp'\n"},
          {{"convert", "--from", "xcf", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --from takes png, jpeg, gif, bmp, pnm, webp, tiff, otb or wbmp, not 'xcf' (see 'lorq convert "
           "--help')\n"},
          {{"convert", "F/ok.png", "-"}, 2, "lorq: standard output needs --to otb, wbmp, png or pbm\n"},
          {{"convert", "--to", "otb", "-o", "F", "-"},
           2,
           "lorq: standard input needs an output name: lorq convert - OUT\n"},
          {{"convert", "--to", "otb", "-o", "F", "F/ok.png", "F/../usage/ok.gif"},
           2,
           "lorq: two inputs would both write F/ok.otb\n"},
      },
      folder);
  // No arguments at all is a usage error too, but it is answered with the help instead of one
  // line, so it cannot go through runCases.
  const LorqRun bare = runLorq({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.errors.find("Usage:"), std::string::npos) << "the help goes to standard error";
}

// A problem of an input: `info` and `convert` refuse the file with the same status and message.
struct InputCase {
  const char* file;
  int status;
  std::string message;  // after "lorq: F/FILE: "
};

TEST(Failures, InfoAndConvertRefuseABadInputAlike) {
  const std::string folder = freshFolder("input-problems");
  makeInputs(folder);
  const std::vector<InputCase> cases = {
      {"missing.png", 3, "no such file"},
      {"missing.otb", 3, "no such file"},
      {"a-folder.wbmp", 3, "is a directory, not a file"},
      {"empty.png", 4, "the file is empty"},
      {"empty.otb", 4, "the file is empty"},
      {"broken.png", 4, "not a well-formed PNG file (..."},
      {"truncated.jpg", 4, "not a well-formed JPEG file (Premature end of JPEG file)"},
      {"junk.gif", 4, "not a well-formed GIF file (..."},
      {"short.wbmp", 4,
       "the header claims 8 x 2 pixels but the file holds 5 bytes (it needs 6): it is cut short or damaged"},
      {"claims-40000.wbmp", 4,
       "the header claims 40000 x 40000 pixels but the file holds 12 bytes (it needs 200000008): it is cut short or "
       "damaged"},
      {"claims-20000.wbmp", 4,
       "the header claims 20000 x 20000 pixels but the file holds 12 bytes (it needs 50000008): it is cut short or "
       "damaged"},
      {"cut-header.otb", 4, "not a well-formed OTB file (it ends inside its header)"},
      {"no-width.otb", 4, "not a well-formed OTB file (its width is 0)"},
      {"deep.otb", 5, "OTB pictures of 2 bits per pixel are not supported (lorq reads 1)"},
      {"type-1.wbmp", 5, "WBMP type 1 is not supported (lorq reads type 0)"},
      {"extended.wbmp", 5, "WBMP extension headers are not supported"},
      {"picture.bmp", 4, "not a well-formed BMP file (it ends inside its header)"},
      {"notes.txt", 5, "not a picture lorq reads (neither its bytes nor its name tell a format; name one with --from)"},
      {"huge.png", 5, "60000 x 60000 pixels is more than the limit of 256 megapixels (raise it with --max-pixels)"},
  };
  for (const InputCase& c : cases) {
    const std::string expected = "lorq: F/" + std::string(c.file) + ": " + c.message;
    // A message that ends in "..." gets no line break, because expectMessage knows the mark by the
    // last three characters and would otherwise compare the dots as plain text.
    const std::string line = expected.compare(expected.size() - 3, 3, "...") == 0 ? expected : expected + "\n";
    // One expected line serves both commands, so a wording that differs between them fails.
    // F/out.png must not appear, since runCases compares the names in the folder.
    runCases({{{"info", std::string("F/") + c.file}, c.status, line},
              {{"convert", std::string("F/") + c.file, "F/out.png"}, c.status, line}},
             folder);
  }
}

TEST(Failures, EachOutputProblemHasItsStatusAndMessage) {
  const std::string folder = freshFolder("file-problems");
  makeInputs(folder);
  // The first case names an F/a.otb that does not exist, and the message is still about the
  // module: loading the filter comes before the input. A format that cannot be written and a
  // picture too wide for OTB give 5, trouble with the place to write to gives 7.
  runCases(
      {
          {{"--filter", "F/none.so", "info", "F/a.otb"},
           3,
           "lorq: F/none.so: the filter module could not be loaded (..."},
          {{"convert", "--filter=F/none.so", "F/ok.png", "F/a.otb"},
           3,
           "lorq: F/none.so: the filter module could not be loaded (..."},
          {{"convert", "F/ok.png", "F/a.bmp"},
           5,
           "lorq: F/a.bmp: lorq writes OTB (.otb, .gsm), WBMP (.wbmp, .wbm), PNG (.png) or PBM (.pbm); name one with "
           "--to\n"},
          {{"convert", "F/wide.png", "F/a.otb"},
           5,
           "lorq: F/a.otb: OTB holds at most 65535 x 65535 pixels and the picture is 65536 x 1 (make it smaller with "
           "--fit, or write WBMP)\n"},
          {{"convert", "F/ok.png", "F/no-such-folder/a.otb"},
           7,
           "lorq: F/no-such-folder/a.otb: cannot be created (no such folder)\n"},
          {{"convert", "F/ok.png", "F/no-such-folder/a.png"},
           7,
           "lorq: F/no-such-folder/a.png: cannot be created (no such folder)\n"},
          {{"convert", "F/ok.png", "F/a-folder.wbmp"}, 7, "lorq: F/a-folder.wbmp: is a directory\n"},
      },
      folder);
}

TEST(Failures, APictureOverTheLimitReadsWhenTheLimitIsRaised) {
  const std::string folder = freshFolder("limit");
  writeFile(folder + "/wide.png", pngBytes(Image(3000, 2, kBlack)));
  // 3000 x 2 is 6000 pixels, so 5999 is the highest limit that refuses the picture; the run with
  // 6000 below shows that the limit itself is still allowed.
  const LorqRun refused = runLorq({"info", "--max-pixels", "5999", folder + "/wide.png"});
  EXPECT_EQ(refused.status, 5);
  EXPECT_EQ(refused.errors, "lorq: " + folder +
                                "/wide.png: 3000 x 2 pixels is more than the limit of 5999 pixels (raise it with "
                                "--max-pixels)\n");
  EXPECT_EQ(runLorq({"info", "--max-pixels", "6000", folder + "/wide.png"}).status, 0);
  // A limit of 0 does not refuse everything: the same 6000 pixels are read and converted.
  EXPECT_EQ(runLorq({"convert", "--max-pixels=0", folder + "/wide.png", folder + "/out.otb"}).status, 0);
  // The same size as a WBMP, to show that the limit holds for handset files and not just for the
  // PNG reader.
  writeFile(folder + "/wide.wbmp", wbmpFile({std::string(3000, '#'), std::string(3000, '.')}));
  EXPECT_EQ(runLorq({"convert", "--max-pixels", "5999", folder + "/wide.wbmp", folder + "/out.png"}).status, 5);
}

TEST(Failures, ResultCodesShowOnlyWhenVerbose) {
  const std::string folder = freshFolder("verbose");
  writeFile(folder + "/in.otb", otbFile({"#"}));
  LorqOptions options;
  options.environment = {{"FAKE_FILTER_RESULT", "BADI"}};
  const LorqRun plain = runLorq({"--filter", LORQ_FAKE_FILTER_PATH, "info", folder + "/in.otb"}, options);
  EXPECT_EQ(plain.errors, "lorq: " + folder + "/in.otb: not a well-formed OTB file\n");
  // The option is tried in its long form after the command and in its short form before it, and
  // both must add the code to the line.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--filter", LORQ_FAKE_FILTER_PATH, "info", "--verbose", folder + "/in.otb"},
        std::vector<std::string>{"-v", "--filter", LORQ_FAKE_FILTER_PATH, "info", folder + "/in.otb"}}) {
    const LorqRun verbose = runLorq(arguments, options);
    EXPECT_EQ(verbose.status, 4);
    EXPECT_EQ(verbose.errors, "lorq: " + folder + "/in.otb: not a well-formed OTB file (BADI)\n");
  }
}

TEST(Failures, TheModuleComesFromTheEnvironmentWhenNotGiven) {
  const std::string folder = freshFolder("environment");
  writeFile(folder + "/in.wbmp", wbmpFile({"#"}));
  LorqOptions options;
  options.environment = {{"LORQ_FILTER", folder + "/none.so"}};
  // The path in the variable must be the one tried and named. If lorq fell back to the module
  // beside the program, this run would succeed and the test would fail.
  const LorqRun missing = runLorq({"info", folder + "/in.wbmp"}, options);
  EXPECT_EQ(missing.status, 3);
  // rfind with position 0 asks whether the text starts so; what follows the bracket is left open.
  EXPECT_EQ(missing.errors.rfind("lorq: " + folder + "/none.so: the filter module could not be loaded (", 0), 0u)
      << missing.errors;
  options.environment = {{"LORQ_FILTER", testing_support::modulePath()}};
  EXPECT_EQ(runLorq({"info", folder + "/in.wbmp"}, options).status, 0);
  // No LORQ_FILTER is given here and no --filter either, so lorq has to find the module by itself.
  const LorqRun besideTheProgram = runLorq({"info", folder + "/in.wbmp"});
  EXPECT_EQ(besideTheProgram.status, 0) << besideTheProgram.errors;
}

// Started through a link or by a relative name from another folder, lorq still finds the module
// beside its own file.
TEST(Failures, TheModuleIsFoundBesideTheProgramWhateverNameStartedIt) {
  const std::string folder = freshFolder("program-names");
  writeFile(folder + "/in.wbmp", wbmpFile({"#"}));
  fs::create_directories(folder + "/links/deeper");
  // The target is made absolute because a relative one would be looked up from the link's own
  // folder and not from where the test runs.
  fs::create_symlink(fs::absolute(LORQ_CLI_PATH), folder + "/links/lorq-link");
  // Seen from links/deeper this leads to links/lorq-link, which is itself a link, so the program's
  // file is two steps away.
  fs::create_symlink("../lorq-link", folder + "/links/deeper/lorq-chain");
  for (const std::string& program : {folder + "/links/lorq-link", std::string("./links/deeper/lorq-chain"),
                                     std::string("links/../links/lorq-link")}) {
    SCOPED_TRACE(program);
    LorqOptions options;
    options.program = program;
    // The two relative names lead to the program only from this folder.
    options.workingDir = folder;
    const LorqRun run = runLorq({"info", folder + "/in.wbmp"}, options);
    EXPECT_EQ(run.status, 0) << run.errors;
  }
}

// A write the file system refuses (here a file size limit) fails the same way whether lorq writes
// the file or the filter does (a picture of more than a megapixel), and leaves the target as it was.
TEST(Failures, ARefusedWriteFailsAlikeAndKeepsTheTarget) {
  const std::string folder = freshFolder("refused-write");
  Image noise(64, 64);  // whose PNG, too, is larger than the limit
  uint32_t state = 1;
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) {
      // A fixed start gives the same noise in each run. The unsigned product wraps at 32 bits, and
      // the colours come from the upper three bytes of the state.
      state = state * 1664525u + 1013904223u;
      noise.at(x, y) = {uint8_t(state >> 24), uint8_t(state >> 16), uint8_t(state >> 8), 255};
    }
  }
  writeFile(folder + "/small.png", pngBytes(noise));
  // 1,100,000 pixels, more than a megapixel whether that is counted as 1,000,000 or 1,048,576, so
  // this picture takes the way on which the filter writes the file.
  writeFile(folder + "/large.png", pngBytes(Image(1100, 1000, kBlack)));
  const std::vector<uint8_t> kept(300, 0x55);
  writeFile(folder + "/kept.otb", kept);
  LorqOptions options;
  // At one bit a pixel the small picture needs 64 * 64 / 8 = 512 bytes before any header, and the
  // large one 138 bytes for each of its 1000 rows, so all these outputs run into the limit.
  options.fileSizeLimit = 400;  // above each message, below each output
  // The wording depends on how the output is written: PNG and continuous OTB rows give the
  // system's reason, the others do not. The status is 7 throughout, and kept.otb is tried with
  // both the small and the large picture.
  runCases(
      {
          {{"convert", "F/small.png", "F/a.otb"}, 7, "lorq: F/a.otb: could not be written\n"},
          {{"convert", "F/small.png", "F/kept.otb"}, 7, "lorq: F/kept.otb: could not be written\n"},
          {{"convert", "F/small.png", "F/a.wbmp"}, 7, "lorq: F/a.wbmp: could not be written\n"},
          {{"convert", "F/large.png", "F/a.wbmp"}, 7, "lorq: F/a.wbmp: could not be written\n"},
          {{"convert", "F/large.png", "F/kept.otb"}, 7, "lorq: F/kept.otb: could not be written\n"},
          {{"convert", "F/small.png", "F/a.png"}, 7, "lorq: F/a.png: write error (File too large)\n"},
          {{"convert", "--otb-rows", "continuous", "F/small.png", "F/a.otb"},
           7,
           "lorq: F/a.otb: write error (File too large)\n"},
      },
      folder, options);
  // runCases saw that the name is still there; this shows that the bytes are too.
  EXPECT_EQ(readFile(folder + "/kept.otb"), kept);
}

// The stand-in module answers any result code, so that each one reaches lorq.
TEST(Failures, EveryResultCodeOfTheFilterHasItsStatus) {
  struct CodeCase {
    const char* code;
    int status;
    const char* meaning;
  };
  // WHAT stands for an answer lorq does not know, and it shares status 1 with the filter's
  // internal error. USRA gives 130, the number a shell reports for a program stopped by an
  // interrupt (128 + 2).
  const std::vector<CodeCase> codes = {
      {"BADI", 4, "not a well-formed OTB file"},
      {"BADA", 5, "the filter refused the picture"},
      {"IERR", 1, "internal error of the filter"},
      {"MISS", 3, "cannot be opened"},
      {"NSUP", 5, "not supported by the filter"},
      {"OMEM", 6, "out of memory"},
      {"UNSF", 5, "this kind of OTB file is not supported"},
      {"USRA", 130, "stopped"},
      {"WERR", 7, "could not be written"},
      {"WHAT", 1, "the filter gave an unknown answer"},
  };
  const std::string folder = freshFolder("result-codes");
  makeInputs(folder);
  // Not a picture at all, which does not matter: the file serves as a target and is not read by
  // lorq.
  writeFile(folder + "/kept.otb", {'k', 'e', 'p', 't'});
  writeFile(folder + "/in.otb", otbFile({"#"}));
  for (const CodeCase& c : codes) {
    SCOPED_TRACE(c.code);
    LorqOptions options;
    options.environment = {{"FAKE_FILTER_RESULT", c.code}};
    const std::string suffix = std::string(": ") + c.meaning + "\n";
    // Four runs for each code: writing a new file, writing over an old one, reading for convert
    // and reading for info. The message names the file the filter was at work on, the output in
    // the first two and the input in the last two.
    runCases(
        {
            {{"--filter", LORQ_FAKE_FILTER_PATH, "convert", "F/ok.png", "F/new.otb"},
             c.status,
             "lorq: F/new.otb" + suffix},
            {{"--filter", LORQ_FAKE_FILTER_PATH, "convert", "F/ok.png", "F/kept.otb"},
             c.status,
             "lorq: F/kept.otb" + suffix},
            {{"--filter", LORQ_FAKE_FILTER_PATH, "convert", "F/in.otb", "F/new.png"},
             c.status,
             "lorq: F/in.otb" + suffix},
            {{"--filter", LORQ_FAKE_FILTER_PATH, "info", "F/in.otb"}, c.status, "lorq: F/in.otb" + suffix},
        },
        folder, options);
    // Checked inside the loop, so the trace names the code after which the old file was found
    // changed.
    EXPECT_EQ(readFile(folder + "/kept.otb"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  }
}

}  // namespace
}  // namespace cli_test
