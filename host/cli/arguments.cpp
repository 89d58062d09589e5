#include "host/cli/arguments.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "host/cli/exit_status.h"

namespace cli {
namespace {

constexpr uint32_t kLargestScale = 64;
constexpr int32_t kDeepestTree = 8;

Failure usageError(const std::string& command, const std::string& message) {
  const std::string help = command.empty() ? "lorq --help" : "lorq " + command + " --help";
  return Failure(ExitStatus::usage, message + " (see '" + help + "')");
}

// Walks the words after the command; an option's value is the next word or follows '='.
class Words {
 public:
  Words(const std::string& command, int argc, const char* const* argv, int first)
      : command_(command), argc_(argc), argv_(argv), next_(first) {}
  bool done() const { return next_ >= argc_; }
  std::string take() { return argv_[next_++]; }
  std::string valueOf(const std::string& option, const std::string& inlineValue, bool hasInline) {
    if (hasInline) return inlineValue;
    if (done()) throw usageError(command_, option + " needs a value");
    return take();
  }
  const std::string& command() const { return command_; }

 private:
  std::string command_;
  int argc_;
  const char* const* argv_;
  int next_;
};

bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t* value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
  if (errno != 0 || parsed > limit) return false;
  *value = parsed;
  return true;
}

DitherChoice parseDither(const std::string& command, const std::string& text) {
  if (text == "auto") return DitherChoice::automatic;
  if (text == "on") return DitherChoice::on;
  if (text == "off") return DitherChoice::off;
  throw usageError(command, "--dither takes auto, on or off, not '" + text + "'");
}

Size parseBox(const std::string& command, const std::string& text) {
  const size_t x = text.find_first_of("xX");
  uint64_t w = 0, h = 0;
  if (x == std::string::npos || !parseUnsigned(text.substr(0, x), 65535, &w) ||
      !parseUnsigned(text.substr(x + 1), 65535, &h) || w == 0 || h == 0) {
    throw usageError(command, "--fit takes a size such as 72x14 or 72x28, not '" + text + "'");
  }
  return {uint32_t(w), uint32_t(h)};
}

int32_t parseTreeDepth(const std::string& command, const std::string& text) {
  uint64_t depth = 0;
  if (!parseUnsigned(text, kDeepestTree, &depth)) {
    throw usageError(command, "--tree-depth takes a number from 0 (automatic) to 8, not '" + text + "'");
  }
  return int32_t(depth);
}

uint32_t parseScale(const std::string& command, const std::string& text) {
  uint64_t scale = 0;
  if (!parseUnsigned(text, kLargestScale, &scale) || scale == 0) {
    throw usageError(command, "--scale takes a whole number from 1 to 64, not '" + text + "'");
  }
  return uint32_t(scale);
}

// Splits "--name=value"; answers whether a value was inline.
bool splitInline(const std::string& word, std::string* name, std::string* value) {
  const size_t equals = word.find('=');
  if (word.compare(0, 2, "--") != 0 || equals == std::string::npos) {
    *name = word;
    return false;
  }
  *name = word.substr(0, equals);
  *value = word.substr(equals + 1);
  return true;
}

std::string lowerCase(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool isOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

// Options every command takes; answers false when the word is none of them.
bool commonOption(CommandLine& line, Words& words, const std::string& name, const std::string& value, bool inl,
                  bool* helpAsked) {
  if (name == "--filter") {
    line.filterPath = words.valueOf(name, value, inl);
    return true;
  }
  if (name == "--help" || name == "-h") {
    *helpAsked = true;
    return true;
  }
  return false;
}

bool convertOption(ConvertRequest& request, Words& words, const std::string& name, const std::string& value, bool inl) {
  const std::string& command = words.command();
  if (name == "--from") {
    request.from = lowerCase(words.valueOf(name, value, inl));
  } else if (name == "--to") {
    request.to = lowerCase(words.valueOf(name, value, inl));
  } else if (name == "-o" || name == "--output-dir") {
    request.outputDir = words.valueOf(name, value, inl);
  } else if (name == "--dither") {
    request.dither = parseDither(command, words.valueOf(name, value, inl));
  } else if (name == "--tree-depth") {
    request.treeDepth = parseTreeDepth(command, words.valueOf(name, value, inl));
  } else if (name == "--fit") {
    request.fit = true;
    request.fitBox = parseBox(command, words.valueOf(name, value, inl));
  } else if (name == "--invert") {
    request.invert = true;
  } else if (name == "--scale") {
    request.scale = parseScale(command, words.valueOf(name, value, inl));
  } else {
    return false;
  }
  return true;
}

void placeConvertFiles(ConvertRequest& request, std::vector<std::string> files) {
  if (!request.outputDir.empty()) {
    if (files.empty()) throw usageError("convert", "no input given");
    if (request.to.empty()) throw usageError("convert", "-o needs --to to name the output format");
    request.inputs = files;
    return;
  }
  if (files.size() != 2) throw usageError("convert", "give one input and one output, or --to FORMAT -o DIR IN...");
  request.inputs = {files[0]};
  request.output = files[1];
}

void parseCommandWords(CommandLine& line, Words& words) {
  std::vector<std::string> files;
  bool optionsEnded = false, helpAsked = false;
  while (!words.done()) {
    const std::string word = words.take();
    if (optionsEnded || !isOption(word)) {
      files.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string name, value;
    const bool inl = splitInline(word, &name, &value);
    if (commonOption(line, words, name, value, inl, &helpAsked)) continue;
    if (line.command == Command::info && name == "--format") {
      line.info.format = words.valueOf(name, value, inl);
      continue;
    }
    if (line.command == Command::convert && convertOption(line.convert, words, name, value, inl)) continue;
    throw usageError(words.command(), "unknown option '" + word + "'");
  }
  if (helpAsked) {
    line.helpTopic = words.command();
    line.command = Command::help;
    return;
  }
  if (line.command == Command::info) {
    if (files.empty()) throw usageError("info", "no file given");
    line.info.files = files;
    return;
  }
  placeConvertFiles(line.convert, files);
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  int first = 1;
  // --filter may also come before the command.
  while (first < argc && std::string(argv[first]).compare(0, 8, "--filter") == 0) {
    Words words("", argc, argv, first + 1);
    std::string name, value;
    const bool inl = splitInline(argv[first], &name, &value);
    if (name != "--filter") break;
    line.filterPath = words.valueOf(name, value, inl);
    first += inl ? 1 : 2;
  }
  if (first >= argc) {
    line.commandMissing = true;
    return line;
  }
  const std::string command = argv[first];
  if (command == "--help" || command == "-h") return line;
  if (command == "--version") {
    line.command = Command::version;
    return line;
  }
  if (command == "help") {
    if (first + 1 < argc) line.helpTopic = argv[first + 1];
    if (!line.helpTopic.empty() && line.helpTopic != "info" && line.helpTopic != "convert") {
      throw usageError("", "no command '" + line.helpTopic + "'");
    }
    return line;
  }
  if (command == "info") {
    line.command = Command::info;
  } else if (command == "convert") {
    line.command = Command::convert;
  } else {
    throw usageError("", "no command '" + command + "'");
  }
  Words words(command, argc, argv, first + 1);
  parseCommandWords(line, words);
  return line;
}

}  // namespace cli
