// The command line of lorq: which command, its options and its files, checked for form. Whether
// the files exist or their formats are known is found out later, file by file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/cli/resize.h"

namespace cli {

enum class Command { help, version, info, convert };
enum class DitherChoice { automatic, on, off };

struct InfoRequest {
  std::string format;  // --format: a format name or extension, or empty (from each file's name)
  std::vector<std::string> files;
};

struct ConvertRequest {
  std::string from;       // --from: the input format, or empty (from the name or the bytes)
  std::string to;         // --to: the output format, or empty (from the output's name)
  std::string outputDir;  // -o: the folder of the outputs when several inputs are given
  DitherChoice dither = DitherChoice::automatic;
  int32_t treeDepth = 0;  // 0: chosen by the filter from the colour count
  bool fit = false;
  Size fitBox{0, 0};
  bool invert = false;
  uint32_t scale = 1;
  std::vector<std::string> inputs;
  std::string output;  // the one output of "convert IN OUT"; empty with -o
};

struct CommandLine {
  Command command = Command::help;
  bool commandMissing = false;  // nothing was asked: the help goes with a usage status
  std::string helpTopic;        // for help: "", "info" or "convert"
  std::string filterPath;       // --filter, or empty
  InfoRequest info;
  ConvertRequest convert;
};

// Throws Failure (usage) with a message that names the faulty argument.
CommandLine parseCommandLine(int argc, const char* const* argv);

}  // namespace cli
