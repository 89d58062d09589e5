// The command line of lorq: which command, its options and its files, checked for form. Whether
// the files exist or their formats are known is found out later, file by file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/picture/image.h"

namespace cli {

enum class Command { help, version, info, convert, show };
enum class DitherChoice { automatic, fs, atkinson, ordered, none };
enum class OtbRows { padded, continuous };

// The pictures lorq reads, for every command that reads them.
constexpr uint64_t kDefaultMaxPixels = 256000000;  // 256 megapixels

struct ReadRequest {
  std::string from;                        // --from: the input format, or empty (from the bytes or the name)
  uint64_t maxPixels = kDefaultMaxPixels;  // --max-pixels; 0: no limit
  int32_t frame = -1;                      // --frame: the frame of an animation, or -1 (the first, or as FILE[N] says)
};

struct InfoRequest {
  ReadRequest read;
  bool json = false;  // --json: one JSON object per file
  std::vector<std::string> files;
};

struct ShowRequest {
  ReadRequest read;
  uint32_t width = 0;  // --width: the columns to draw within; 0: the terminal's width
  std::vector<std::string> files;
};

struct ConvertRequest {
  ReadRequest read;
  std::string to;         // --to: the output format, or empty (from the output's name)
  std::string outputDir;  // -o: the folder of the outputs when several inputs are given
  DitherChoice dither = DitherChoice::automatic;
  std::optional<uint32_t> thresholdPercent;  // --threshold P%: 0 to 100
  bool normalize = false;
  bool fit = false;
  picture::Size fitBox;
  bool canvas = false;
  picture::Size canvasBox;
  bool crop = false;
  std::optional<picture::Rgb> background;  // --background, else white for OTB and WBMP
  bool invert = false;
  uint32_t scale = 1;
  OtbRows otbRows = OtbRows::padded;
  uint32_t jobs = 1;  // -j: conversions at once
  bool show = false;  // --show: draw the result on standard error
  std::vector<std::string> inputs;
  std::string output;  // the one output of "convert IN OUT"; empty with -o
};

struct CommandLine {
  Command command = Command::help;
  bool commandMissing = false;  // nothing was asked: the help goes with a usage status
  std::string helpTopic;        // for help: "", "info", "convert" or "show"
  std::string filterPath;       // --filter, or empty
  bool verbose = false;         // --verbose: messages with the filter's result codes
  InfoRequest info;
  ConvertRequest convert;
  ShowRequest show;
};

// Throws Failure (usage) with a message that names the faulty argument.
CommandLine parseCommandLine(int argc, const char* const* argv);

// The closest of the candidates to a misspelled word, or "" when none is close.
std::string closestWord(const std::string& word, const std::vector<std::string>& candidates);

}  // namespace cli
