/*
 * Turns the words of the command line into one CommandLine, or throws a usage Failure that names
 * the help to read. parseCommandLine takes the leading global options and the command, then hands
 * the remaining words to parseCommandWords. That loop sorts options from file names; applyOption
 * looks each option up in the kOptions table and calls its setter, which checks the value and
 * stores it in the line. The command must be stored in the line before any option is applied,
 * since both the lookup and the setters depend on it. Checks that involve several options or the
 * file count wait until all words are read.
 */
#include "host/cli/arguments.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "host/cli/exit_status.h"
#include "host/cli/input_format.h"
#include "host/picture/background.h"

namespace cli {
namespace {

// The messages of setScale and setJobs spell these two limits out as text, so a change here needs
// the same change there.
constexpr uint32_t kLargestScale = 64;
constexpr uint64_t kMostJobs = 256;

// Only builds the Failure; the caller throws it. An empty command points to the general help, for
// errors met before a command is known.
Failure usageError(const std::string& command, const std::string& message) {
  const std::string help = command.empty() ? "lorq --help" : "lorq " + command + " --help";
  return Failure(ExitStatus::usage, message + " (see '" + help + "')");
}

// Accepts plain decimal digits up to limit, inclusive, and leaves *value alone when it answers
// false.
bool parseUnsigned(const std::string& text, uint64_t limit, uint64_t* value) {
  // The digit test comes first because strtoull would skip leading blanks and accept a sign,
  // turning "-1" into a huge number.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
  errno = 0;
  const unsigned long long parsed = std::strtoull(text.c_str(), nullptr, 10);
  // errno catches numbers too large for strtoull itself, which then returns its maximum; with a
  // limit of UINT64_MAX the comparison alone would let that through.
  if (errno != 0 || parsed > limit) return false;
  *value = parsed;
  return true;
}

std::string lowerCase(std::string text) {
  // tolower is undefined for negative values other than EOF, which a signed char above 127 would
  // give; hence the cast.
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The commands an option belongs to.
enum CommandSet : unsigned { kInfo = 1, kConvert = 2, kShow = 4, kReading = kInfo | kConvert | kShow };

// Whatever is neither info nor show counts as convert, here and in readOf; a new command with
// options needs its own case in both.
unsigned commandBit(Command command) {
  return command == Command::info ? kInfo : command == Command::show ? kShow : kConvert;
}

// One option: its names, whether a value follows, the commands that take it, and what it sets.
// A hidden option (an old name kept working) is never offered as a suggestion.
struct OptionSpec {
  const char* name;
  const char* shortName;
  bool takesValue;
  unsigned commands;
  bool hidden;
  void (*apply)(CommandLine& line, const std::string& command, const std::string& value);
};

// The three requests each hold their own ReadRequest; this picks the current command's, so that
// one setter serves all of them.
ReadRequest& readOf(CommandLine& line) {
  return line.command == Command::info   ? line.info.read
         : line.command == Command::show ? line.show.read
                                         : line.convert.read;
}

void setFrom(CommandLine& line, const std::string& command, const std::string& value) {
  // The name is matched and stored in lower case, while the message quotes the value as it was
  // typed.
  const std::string name = lowerCase(value);
  if (inputFormatNamed(name) == InputFormat::unknown) {
    throw usageError(command, std::string("--from takes ") + kReadableFormats + ", not '" + value + "'");
  }
  readOf(line).from = name;
}

void setMaxPixels(CommandLine& line, const std::string& command, const std::string& value) {
  std::string digits = value;
  uint64_t factor = 1;
  if (!digits.empty() && (digits.back() == 'M' || digits.back() == 'm')) {
    digits.pop_back();
    factor = 1000000;
  }
  uint64_t count = 0;
  // Dividing the limit by the factor keeps the later product within 64 bits. "300M" becomes the
  // digits "300" and the factor 1000000, so 300000000 is stored; "M" alone leaves no digits and is
  // refused.
  if (!parseUnsigned(digits, UINT64_MAX / factor, &count)) {
    throw usageError(
        command, "--max-pixels takes a number of pixels such as 300000000 or 300M (0: no limit), not '" + value + "'");
  }
  readOf(line).maxPixels = count * factor;
}

void setFrame(CommandLine& line, const std::string& command, const std::string& value) {
  uint64_t frame = 0;
  // The limit of INT32_MAX lets the cast to int32_t below keep the value.
  if (!parseUnsigned(value, INT32_MAX, &frame)) {
    throw usageError(command, "--frame takes the number of a frame, 0 for the first, not '" + value + "'");
  }
  readOf(line).frame = int32_t(frame);
}

void setDither(CommandLine& line, const std::string& command, const std::string& text) {
  DitherChoice& dither = line.convert.dither;
  if (text == "auto") {
    dither = DitherChoice::automatic;
  } else if (text == "fs" || text == "on") {
    dither = DitherChoice::fs;
  } else if (text == "atkinson") {
    dither = DitherChoice::atkinson;
  } else if (text == "ordered") {
    dither = DitherChoice::ordered;
  } else if (text == "none" || text == "off") {
    dither = DitherChoice::none;
  } else {
    throw usageError(command, "--dither takes auto, fs, atkinson, ordered or none, not '" + text + "'");
  }
}

picture::Size parseBox(const std::string& command, const std::string& option, const std::string& text) {
  const size_t x = text.find_first_of("xX");
  uint64_t w = 0, h = 0;
  // The search for the x has to be tested first: without one, x + 1 would wrap to 0. "72x14"
  // splits into "72" and "14"; in "72x14x2" the second part is "14x2", which fails as a number.
  // Either side being empty or 0 is refused too.
  if (x == std::string::npos || !parseUnsigned(text.substr(0, x), 65535, &w) ||
      !parseUnsigned(text.substr(x + 1), 65535, &h) || w == 0 || h == 0) {
    throw usageError(command, option + " takes a size such as 72x14 or 72x28, not '" + text + "'");
  }
  return {uint32_t(w), uint32_t(h)};
}

void setFit(CommandLine& line, const std::string& command, const std::string& text) {
  line.convert.fit = true;
  line.convert.fitBox = parseBox(command, "--fit", text);
}

void setCanvas(CommandLine& line, const std::string& command, const std::string& text) {
  line.convert.canvas = true;
  line.convert.canvasBox = parseBox(command, "--canvas", text);
}

// "50%" or "50": a whole percentage of white from 0 to 100.
void setThreshold(CommandLine& line, const std::string& command, const std::string& text) {
  // At most one percent sign is removed, so "%" alone and "50%%" both fail the number check.
  const std::string digits = !text.empty() && text.back() == '%' ? text.substr(0, text.size() - 1) : text;
  uint64_t percent = 0;
  if (!parseUnsigned(digits, 100, &percent)) {
    throw usageError(command, "--threshold takes a percentage from 0% to 100%, such as 50%, not '" + text + "'");
  }
  line.convert.thresholdPercent = uint32_t(percent);
}

void setBackground(CommandLine& line, const std::string& command, const std::string& text) {
  const std::optional<picture::Rgb> colour = picture::parseColour(text);
  if (!colour) throw usageError(command, "--background takes white, black or #rrggbb, not '" + text + "'");
  line.convert.background = *colour;
}

void setScale(CommandLine& line, const std::string& command, const std::string& text) {
  uint64_t scale = 0;
  // parseUnsigned has no lower bound, so 0 is refused separately, as in setJobs and setWidth.
  if (!parseUnsigned(text, kLargestScale, &scale) || scale == 0) {
    throw usageError(command, "--scale takes a whole number from 1 to 64, not '" + text + "'");
  }
  line.convert.scale = uint32_t(scale);
}

void setOtbRows(CommandLine& line, const std::string& command, const std::string& text) {
  if (text == "padded") {
    line.convert.otbRows = OtbRows::padded;
  } else if (text == "continuous") {
    line.convert.otbRows = OtbRows::continuous;
  } else {
    throw usageError(command, "--otb-rows takes padded or continuous, not '" + text + "'");
  }
}

void setJobs(CommandLine& line, const std::string& command, const std::string& text) {
  uint64_t jobs = 0;
  if (!parseUnsigned(text, kMostJobs, &jobs) || jobs == 0) {
    throw usageError(command, "-j takes a number of conversions at once from 1 to 256, not '" + text + "'");
  }
  line.convert.jobs = uint32_t(jobs);
}

void setWidth(CommandLine& line, const std::string& command, const std::string& text) {
  uint64_t width = 0;
  if (!parseUnsigned(text, 10000, &width) || width == 0) {
    throw usageError(command, "--width takes a number of columns from 1 to 10000, not '" + text + "'");
  }
  line.show.width = uint32_t(width);
}

// Names may repeat only for different commands, as findOption answers the first match. The order
// also counts for suggestions, where the earlier of two equally close names wins. Options without
// a value have their setter called with an empty string, and an option given twice runs its setter
// twice, so the later value stays.
const OptionSpec kOptions[] = {
    {"--filter", nullptr, true, kReading, false,
     [](CommandLine& line, const std::string&, const std::string& value) { line.filterPath = value; }},
    {"--verbose", "-v", false, kReading, false,
     [](CommandLine& line, const std::string&, const std::string&) { line.verbose = true; }},
    {"--from", nullptr, true, kReading, false, setFrom},
    {"--format", nullptr, true, kInfo, true, setFrom},  // the old name of info's --from
    {"--max-pixels", nullptr, true, kReading, false, setMaxPixels},
    {"--frame", nullptr, true, kReading, false, setFrame},
    {"--json", nullptr, false, kInfo, false,
     [](CommandLine& line, const std::string&, const std::string&) { line.info.json = true; }},
    {"--to", nullptr, true, kConvert, false,
     [](CommandLine& line, const std::string&, const std::string& value) { line.convert.to = lowerCase(value); }},
    {"--output-dir", "-o", true, kConvert, false,
     [](CommandLine& line, const std::string&, const std::string& value) { line.convert.outputDir = value; }},
    {"--dither", nullptr, true, kConvert, false, setDither},
    {"--threshold", nullptr, true, kConvert, false, setThreshold},
    {"--normalize", nullptr, false, kConvert, false,
     [](CommandLine& line, const std::string&, const std::string&) { line.convert.normalize = true; }},
    {"--fit", nullptr, true, kConvert, false, setFit},
    {"--canvas", nullptr, true, kConvert, false, setCanvas},
    {"--crop", nullptr, false, kConvert, false,
     [](CommandLine& line, const std::string&, const std::string&) { line.convert.crop = true; }},
    {"--background", nullptr, true, kConvert, false, setBackground},
    {"--invert", nullptr, false, kConvert, false,
     [](CommandLine& line, const std::string&, const std::string&) { line.convert.invert = true; }},
    {"--scale", nullptr, true, kConvert, false, setScale},
    {"--otb-rows", nullptr, true, kConvert, false, setOtbRows},
    {"--jobs", "-j", true, kConvert, false, setJobs},
    {"--show", nullptr, false, kConvert, false,
     [](CommandLine& line, const std::string&, const std::string&) { line.convert.show = true; }},
    {"--width", nullptr, true, kShow, false, setWidth},
};

const char* const kCommands[] = {"info", "convert", "show", "help"};

// An option that belongs only to other commands gives nullptr, just like a misspelt one, and is
// reported as unknown.
const OptionSpec* findOption(const std::string& name, unsigned command) {
  for (const OptionSpec& option : kOptions) {
    if ((option.commands & command) == 0) continue;
    // The null test must precede the comparison, because a std::string cannot be compared with a
    // null pointer.
    if (name == option.name || (option.shortName != nullptr && name == option.shortName)) return &option;
  }
  return nullptr;
}

std::vector<std::string> optionNames(unsigned command) {
  // A set of 0 means that no command was recognized yet; these are the long options
  // parseCommandLine handles in front of one.
  if (command == 0) return {"--help", "--version", "--verbose", "--filter"};
  std::vector<std::string> names = {"--help"};
  for (const OptionSpec& option : kOptions) {
    if ((option.commands & command) != 0 && !option.hidden) names.push_back(option.name);
  }
  return names;
}

// Walks the words after the command; an option's value is the next word or follows '='.
class Words {
 public:
  Words(int argc, const char* const* argv, int first) : argc_(argc), argv_(argv), next_(first) {}
  bool done() const { return next_ >= argc_; }
  // Does not check the end: call done() first.
  std::string take() { return argv_[next_++]; }

 private:
  int argc_;
  const char* const* argv_;
  int next_;
};

// Splits "--name=value", and "-j4" (a short option with its value attached); answers whether a
// value was inline.
bool splitInline(const std::string& word, std::string* name, std::string* value) {
  // Only the first '=' splits, so "--filter=a=b" has the value "a=b". "--to=" counts as an inline
  // empty value, and the next word is then not consumed. On a false answer *value is untouched.
  if (word.compare(0, 2, "--") == 0) {
    const size_t equals = word.find('=');
    *name = word.substr(0, equals);
    if (equals == std::string::npos) return false;
    *value = word.substr(equals + 1);
    return true;
  }
  *name = word.substr(0, 2);
  // A short option is one dash and one letter: "-j4" gives "-j" and "4". The word must have at
  // least two characters, which isOption ensures for the command's words.
  if (word.size() == 2) return false;
  *value = word.substr(2);
  return true;
}

// A lone "-" is not an option and is kept as a file name.
bool isOption(const std::string& word) { return word.size() > 1 && word[0] == '-'; }

Failure unknownOption(const std::string& command, unsigned commandSet, const std::string& word,
                      const std::string& name) {
  const std::string suggestion = closestWord(name, optionNames(commandSet));
  const std::string hint = suggestion.empty() ? "" : "; did you mean '" + suggestion + "'?";
  return usageError(command, "unknown option '" + word + "'" + hint);
}

// One option word (and its value); answers whether it asked for the help.
bool applyOption(CommandLine& line, Words& words, const std::string& command, const std::string& word) {
  std::string name, value;
  const bool inl = splitInline(word, &name, &value);
  const unsigned commandSet = commandBit(line.command);
  // Help is not in kOptions, so it has to be caught before the lookup.
  if (name == "--help" || name == "-h") return true;
  const OptionSpec* option = findOption(name, commandSet);
  // The suggestion is sought from the name without its inline value, which would otherwise count
  // as extra letters: "--thresold=50" is compared as "--thresold".
  if (option == nullptr) throw unknownOption(command, commandSet, word, inl ? name : word);
  if (!option->takesValue) {
    if (inl) throw usageError(command, name + " takes no value");
    option->apply(line, command, "");
    return false;
  }
  if (!inl) {
    if (words.done()) throw usageError(command, name + " needs a value");
    // The next word is taken whatever it looks like, even if it starts with a dash.
    value = words.take();
  }
  option->apply(line, command, value);
  return false;
}

// Options that cannot go together.
void checkConvertOptions(const ConvertRequest& request) {
  if (request.fit && request.canvas) throw usageError("convert", "--fit and --canvas exclude each other: give one");
  if (request.crop && !request.canvas) throw usageError("convert", "--crop needs --canvas WxH");
  // A threshold goes with automatic or none. This runs after the last word, so the order in which
  // the two options were given does not matter.
  if (request.thresholdPercent && request.dither != DitherChoice::automatic && request.dither != DitherChoice::none) {
    throw usageError("convert",
                     "--threshold is a reduction without dithering: it excludes --dither fs, atkinson and ordered");
  }
}

void placeConvertFiles(ConvertRequest& request, std::vector<std::string> files) {
  // The output directory decides the form: with one, every file is an input and --to is required;
  // without one, there must be exactly an input and an output, in that order.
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

void parseCommandWords(CommandLine& line, Words& words, const std::string& command) {
  std::vector<std::string> files;
  bool optionsEnded = false, helpAsked = false;
  while (!words.done()) {
    const std::string word = words.take();
    // After "--" each word is a file, including a second "--" or a name that starts with a dash.
    if (optionsEnded || !isOption(word)) {
      files.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (applyOption(line, words, command, word)) {
      // Reading goes on after a help request, so a later bad option still throws. line.command
      // must also stay as it is until the loop ends, since applyOption selects the options by it.
      helpAsked = true;
    }
  }
  // Help comes before the checks below, so it works without files or with options that exclude
  // each other.
  if (helpAsked) {
    line.helpTopic = command;
    line.command = Command::help;
    return;
  }
  if (line.command == Command::info || line.command == Command::show) {
    if (files.empty()) throw usageError(command, "no file given");
    (line.command == Command::info ? line.info.files : line.show.files) = files;
    return;
  }
  checkConvertOptions(line.convert);
  placeConvertFiles(line.convert, files);
}

Failure unknownCommand(const std::string& command) {
  const std::string suggestion = closestWord(command, {std::begin(kCommands), std::end(kCommands)});
  const std::string hint = suggestion.empty() ? "" : "; did you mean '" + suggestion + "'?";
  return usageError("", "no command '" + command + "'" + hint);
}

// Damerau-Levenshtein distance (with transpositions of neighbours), of short words only.
size_t editDistance(const std::string& a, const std::string& b) {
  // d[i][j] is the cost of turning the first i letters of a into the first j letters of b; row 0
  // and column 0 are pure insertions and deletions.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap of neighbours costs 1 instead of 2: for "ifno" and "info", d[3][3] becomes d[1][1]
      // + 1 = 1, and the matching last letter keeps it at 1.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

}  // namespace

std::string closestWord(const std::string& word, const std::vector<std::string>& candidates) {
  // The table grows with the product of both lengths, so very long words get no suggestion.
  if (word.size() > 64) return "";
  std::string best;
  size_t bestDistance = SIZE_MAX;
  for (const std::string& candidate : candidates) {
    const size_t distance = editDistance(lowerCase(word), candidate);
    // A prefix long enough to be meant ("--max" for "--max-pixels") counts as close too.
    const bool prefix = word.size() >= 4 && candidate.compare(0, word.size(), word) == 0;
    // "--max" is 7 letters short of "--max-pixels" but scores 1. A distance of 0, such as "--FIT"
    // for "--fit", still beats a prefix.
    const size_t score = prefix ? 1 : distance;
    // Strictly less, so the first of equal candidates stays: "--fr" suggests "--from" and not
    // "--frame".
    if (score < bestDistance) {
      bestDistance = score;
      best = candidate;
    }
  }
  // Close: at most a third of the letters changed, and never more than two.
  const size_t letters = std::max<size_t>(word.size(), 1);
  // The third is rounded up: 3 letters allow 1 change, 4 to 6 allow 2, and longer words stay at 2.
  // Without candidates bestDistance is still SIZE_MAX and the answer is empty.
  return bestDistance <= std::min<size_t>(2, (letters + 2) / 3) ? best : "";
}

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  int first = 1;
  // --filter and --verbose may also come before the command.
  while (first < argc) {
    std::string name, value;
    const std::string word = argv[first];
    // Only words with two dashes may be split here; splitInline would cut the command "info" into
    // "in" and "fo".
    const bool inl = word.compare(0, 2, "--") == 0 && splitInline(word, &name, &value);
    if (!inl) name = word;
    if (name == "--verbose" || name == "-v") {
      line.verbose = true;
      first += 1;
    } else if (name == "--filter") {
      if (!inl && first + 1 >= argc) throw usageError("", "--filter needs a value");
      line.filterPath = inl ? value : argv[first + 1];
      // An inline value uses up one word, a separate one two.
      first += inl ? 1 : 2;
    } else {
      break;
    }
  }
  if (first >= argc) {
    // No command is flagged rather than thrown, which leaves the response to the caller.
    line.commandMissing = true;
    return line;
  }
  const std::string command = argv[first];
  // line.command is not set here or for "help" below, so both rely on the default that CommandLine
  // gives it.
  if (command == "--help" || command == "-h") return line;
  if (command == "--version" || command == "-V") {
    line.command = Command::version;
    return line;
  }
  if (command == "help") {
    if (first + 1 < argc) line.helpTopic = argv[first + 1];
    if (!line.helpTopic.empty() && line.helpTopic != "info" && line.helpTopic != "convert" &&
        line.helpTopic != "show") {
      throw unknownCommand(line.helpTopic);
    }
    return line;
  }
  if (command == "info") {
    line.command = Command::info;
  } else if (command == "convert") {
    line.command = Command::convert;
  } else if (command == "show") {
    line.command = Command::show;
  } else if (isOption(command)) {
    // An option of a command placed in front of it, as in "--to otb convert", ends here as
    // unknown.
    throw unknownOption("", 0, command, command);
  } else {
    throw unknownCommand(command);
  }
  Words words(argc, argv, first + 1);
  parseCommandWords(line, words, command);
  return line;
}

}  // namespace cli
