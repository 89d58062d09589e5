// Every class of failure: its exit status, its one-line message naming the file and what went
// wrong, and no output file left behind (nor a temporary one), an existing one kept as it was.
#include <gtest/gtest.h>

#include "handset_bits.h"
#include "lorq_runner.h"
#include "picture_fixtures.h"
#include "test_support.h"

namespace cli_test {
namespace {

using testing_support::readFile;
using testing_support::writeFile;

// Replaces every "F" that starts a word or an option's value and ends it or a folder name with the
// folder: "F/x.png", "--filter=F/none.so", "F".
std::string inFolder(const std::string& text, const std::string& folder) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == 'F' && (i + 1 == text.size() || text[i + 1] == '/') &&
        (i == 0 || text[i - 1] == ' ' || text[i - 1] == '=')) {
      out += folder;
    } else {
      out += text[i];
    }
  }
  return out;
}

struct FailureCase {
  std::vector<std::string> arguments;  // "F/..." names a file in the case's folder
  int status;
  std::string message;  // the whole of standard error, or its start when it ends with "..."
};

// The files the cases use, made once in the folder.
void makeInputs(const std::string& folder) {
  writeFile(folder + "/ok.png", pngBytes(imageFromRows({"#.", ".#"})));
  writeFile(folder + "/broken.png", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H'});
  Image checks(64, 64);
  for (uint32_t y = 0; y < 64; ++y) {
    for (uint32_t x = 0; x < 64; ++x) checks.at(x, y) = (x / 4 + y / 4) % 2 ? kBlack : kWhite;
  }
  std::vector<uint8_t> jpeg = jpegBytes(checks, 90);
  jpeg.resize(jpeg.size() * 3 / 4);  // cut inside the picture data, after the headers
  writeFile(folder + "/truncated.jpg", jpeg);
  writeFile(folder + "/junk.gif", {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3});
  writeFile(folder + "/short.wbmp", {0x00, 0x00, 0x08, 0x02, 0xFF});
  writeFile(folder + "/deep.otb", {0x10, 0x00, 0x08, 0x00, 0x01, 0x02, 0xFF, 0xFF});
  writeFile(folder + "/picture.bmp", {'B', 'M', 0, 0, 0, 0});
  writeFile(folder + "/notes.txt", {'h', 'i'});
  // 70000 x 70000 pixels of 32 bits would need more than 4 GiB: the filter refuses it.
  writeFile(folder + "/huge.wbmp", {0x00, 0x00, 0x84, 0xA2, 0x70, 0x84, 0xA2, 0x70});
  writeFile(folder + "/wide.png", pngBytes(Image(65536, 1, kBlack)));
}

void expectMessage(const std::string& errors, const std::string& message) {
  if (message.size() > 3 && message.compare(message.size() - 3, 3, "...") == 0) {
    EXPECT_EQ(errors.substr(0, message.size() - 3), message.substr(0, message.size() - 3)) << errors;
    EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
  } else {
    EXPECT_EQ(errors, message);
  }
}

void runCases(const std::vector<FailureCase>& cases, const std::string& folder, const LorqOptions& options = {}) {
  const std::vector<std::string> before = filesIn(folder);
  for (const FailureCase& c : cases) {
    std::vector<std::string> arguments;
    std::string shown;
    for (const std::string& argument : c.arguments) {
      arguments.push_back(inFolder(argument, folder));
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
  runCases(
      {
          {{"frobnicate"}, 2, "lorq: no command 'frobnicate' (see 'lorq --help')\n"},
          {{"info"}, 2, "lorq: no file given (see 'lorq info --help')\n"},
          {{"info", "--bogus", "F/a.otb"}, 2, "lorq: unknown option '--bogus' (see 'lorq info --help')\n"},
          {{"info", "-"}, 2, "lorq: standard input needs --format otb or --format wbmp\n"},
          {{"info", "--format", "bmp", "F/a.otb"}, 2, "lorq: --format takes otb or wbmp, not 'bmp'\n"},
          {{"convert", "F/ok.png"},
           2,
           "lorq: give one input and one output, or --to FORMAT -o DIR IN... (see 'lorq convert --help')\n"},
          {{"convert", "-o", "F", "F/ok.png"},
           2,
           "lorq: -o needs --to to name the output format (see 'lorq convert --help')\n"},
          {{"convert", "--dither", "sometimes", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --dither takes auto, on or off, not 'sometimes' (see 'lorq convert --help')\n"},
          {{"convert", "--fit", "72x0", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --fit takes a size such as 72x14 or 72x28, not '72x0' (see 'lorq convert --help')\n"},
          {{"convert", "--tree-depth", "9", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --tree-depth takes a number from 0 (automatic) to 8, not '9' (see 'lorq convert --help')\n"},
          {{"convert", "--scale", "0", "F/ok.png", "F/a.png"},
           2,
           "lorq: --scale takes a whole number from 1 to 64, not '0' (see 'lorq convert --help')\n"},
          {{"convert", "--scale", "2", "F/ok.png", "F/a.otb"}, 2, "lorq: --scale is for PNG output\n"},
          {{"convert", "--to", "bmp", "F/ok.png", "-"}, 2, "lorq: --to takes otb, wbmp or png, not 'bmp'\n"},
          {{"convert", "--from", "tiff", "F/ok.png", "F/a.otb"},
           2,
           "lorq: --from takes otb, wbmp, png, jpeg or gif, not 'tiff'\n"},
          {{"convert", "F/ok.png", "-"}, 2, "lorq: standard output needs --to otb, wbmp or png\n"},
          {{"convert", "--to", "otb", "-o", "F", "-"},
           2,
           "lorq: standard input needs an output name: lorq convert - OUT\n"},
          {{"convert", "--to", "otb", "-o", "F", "F/ok.png", "F/../usage/ok.gif"},
           2,
           "lorq: two inputs would both write F/ok.otb\n"},
      },
      folder);
  const LorqRun bare = runLorq({});
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.errors.find("Usage:"), std::string::npos) << "the help goes to standard error";
}

TEST(Failures, EachFileProblemHasItsStatusAndMessage) {
  const std::string folder = freshFolder("file-problems");
  makeInputs(folder);
  runCases(
      {
          // missing file: 3
          {{"convert", "F/missing.png", "F/a.otb"},
           3,
           "lorq: F/missing.png: the input could not be opened (No such file or directory)\n"},
          {{"convert", "F/missing.otb", "F/a.png"}, 3, "lorq: F/missing.otb: the input could not be opened (MISS)\n"},
          {{"info", "F/missing.wbmp"}, 3, "lorq: F/missing.wbmp: the input could not be opened (MISS)\n"},
          {{"--filter", "F/none.so", "info", "F/a.otb"},
           3,
           "lorq: F/none.so: the filter module could not be loaded (..."},
          {{"convert", "--filter=F/none.so", "F/ok.png", "F/a.otb"},
           3,
           "lorq: F/none.so: the filter module could not be loaded (..."},
          // not well-formed: 4
          {{"convert", "F/broken.png", "F/a.otb"}, 4, "lorq: F/broken.png: not a well-formed PNG file (..."},
          {{"convert", "F/truncated.jpg", "F/a.otb"},
           4,
           "lorq: F/truncated.jpg: not a well-formed JPEG file (Premature end of JPEG file)\n"},
          {{"convert", "F/junk.gif", "F/a.otb"}, 4, "lorq: F/junk.gif: not a well-formed GIF file (..."},
          {{"convert", "F/short.wbmp", "F/a.png"},
           4,
           "lorq: F/short.wbmp: not a well-formed file of its format (BADI)\n"},
          // unsupported: 5
          {{"convert", "F/deep.otb", "F/a.png"}, 5, "lorq: F/deep.otb: unsupported variant of the format (UNSF)\n"},
          {{"convert", "F/picture.bmp", "F/a.otb"},
           5,
           "lorq: F/picture.bmp: not a PNG, JPEG or GIF picture (name an OTB or WBMP input with --from)\n"},
          {{"convert", "F/ok.png", "F/a.bmp"},
           5,
           "lorq: F/a.bmp: lorq writes OTB (.otb, .gsm), WBMP (.wbmp, .wbm) or PNG (.png)\n"},
          {{"info", "F/notes.txt"},
           5,
           "lorq: F/notes.txt: not an OTB or WBMP file by its name (name the format with --format)\n"},
          {{"convert", "F/wide.png", "F/a.otb"}, 5, "lorq: F/a.otb: bad argument (BADA)\n"},
          // out of memory: 6
          {{"convert", "F/huge.wbmp", "F/a.png"}, 6, "lorq: F/huge.wbmp: out of memory (OMEM)\n"},
          // write error: 7
          {{"convert", "F/ok.png", "F/no-such-folder/a.otb"},
           7,
           "lorq: F/no-such-folder/a.otb: cannot be created (No such file or directory)\n"},
          {{"convert", "F/ok.png", "F/no-such-folder/a.png"},
           7,
           "lorq: F/no-such-folder/a.png: cannot be created (No such file or directory)\n"},
      },
      folder);
}

TEST(Failures, TheModuleComesFromTheEnvironmentWhenNotGiven) {
  const std::string folder = freshFolder("environment");
  writeFile(folder + "/in.wbmp", wbmpFile({"#"}));
  LorqOptions options;
  options.environment = {{"LORQ_FILTER", folder + "/none.so"}};
  const LorqRun missing = runLorq({"info", folder + "/in.wbmp"}, options);
  EXPECT_EQ(missing.status, 3);
  EXPECT_EQ(missing.errors.rfind("lorq: " + folder + "/none.so: the filter module could not be loaded (", 0), 0u)
      << missing.errors;
  options.environment = {{"LORQ_FILTER", testing_support::modulePath()}};
  EXPECT_EQ(runLorq({"info", folder + "/in.wbmp"}, options).status, 0);
  const LorqRun besideTheProgram = runLorq({"info", folder + "/in.wbmp"});
  EXPECT_EQ(besideTheProgram.status, 0) << besideTheProgram.errors;
}

// The stand-in module answers any result code, so that each one reaches lorq.
TEST(Failures, EveryResultCodeOfTheFilterHasItsStatus) {
  struct CodeCase {
    const char* code;
    int status;
    const char* meaning;
  };
  const std::vector<CodeCase> codes = {
      {"BADI", 4, "not a well-formed file of its format"},
      {"BADA", 5, "bad argument"},
      {"IERR", 1, "internal error"},
      {"MISS", 3, "the input could not be opened"},
      {"NSUP", 5, "not supported"},
      {"OMEM", 6, "out of memory"},
      {"UNSF", 5, "unsupported variant of the format"},
      {"USRA", 130, "stopped"},
      {"WERR", 7, "write error"},
      {"WHAT", 1, "unknown result"},
  };
  const std::string folder = freshFolder("result-codes");
  makeInputs(folder);
  writeFile(folder + "/kept.otb", {'k', 'e', 'p', 't'});
  writeFile(folder + "/in.otb", otbFile({"#"}));
  for (const CodeCase& c : codes) {
    SCOPED_TRACE(c.code);
    LorqOptions options;
    options.environment = {{"FAKE_FILTER_RESULT", c.code}};
    const std::string suffix = std::string(": ") + c.meaning + " (" + c.code + ")\n";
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
    EXPECT_EQ(readFile(folder + "/kept.otb"), (std::vector<uint8_t>{'k', 'e', 'p', 't'}));
  }
}

}  // namespace
}  // namespace cli_test
