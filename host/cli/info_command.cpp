// lorq info: what each file holds, from a full read of it, the same read as convert's: one line
// of facts per file (or one JSON object with --json), and for a file convert would refuse, the
// same message on standard error.
#include <cstdio>

#include "host/cli/commands.h"
#include "host/cli/output_file.h"
#include "host/cli/read_input.h"

namespace cli {
namespace {

// Only a count of 1 takes the singular, so 0 gives "0 bytes".
std::string plural(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// Facts that are empty or say nothing special are left out: a single frame isn't mentioned, nor
// are padded rows.
std::string factsLine(const std::string& name, const InputFacts& facts) {
  std::string line =
      name + ": " + facts.formatName + ", " + std::to_string(facts.width) + " x " + std::to_string(facts.height);
  if (!facts.depth.empty()) line += ", " + facts.depth;
  line += ", " + plural(facts.fileSize, "byte", "bytes");
  if (!facts.description.empty()) line += ", " + facts.description;
  if (facts.continuousRows) line += ", rows continuous";
  if (facts.frames > 1) line += ", " + plural(facts.frames, "frame", "frames");
  return line + "\n";
}

std::string jsonString(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    // Where char is signed, a byte from 0x80 up would be negative and pass for a control character
    // below.
    const unsigned char u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// Depth is written even when empty, while description appears only when there is one and rows only
// for OTB. Each object ends its line, so the output can be read line by line.
std::string factsJson(const std::string& name, const InputFacts& facts) {
  std::string json = "{\"file\":" + jsonString(name) + ",\"format\":" + jsonString(facts.formatName) +
                     ",\"width\":" + std::to_string(facts.width) + ",\"height\":" + std::to_string(facts.height) +
                     ",\"depth\":" + jsonString(facts.depth) + ",\"bytes\":" + std::to_string(facts.fileSize);
  if (!facts.description.empty()) json += ",\"description\":" + jsonString(facts.description);
  if (facts.format == InputFormat::otb)
    json += std::string(",\"rows\":\"") + (facts.continuousRows ? "continuous\"" : "padded\"");
  json += ",\"frames\":" + std::to_string(facts.frames) + ",\"frame\":" + std::to_string(facts.frame);
  return json + "}\n";
}

std::string failureJson(const std::string& name, const Failure& failure) {
  return "{\"file\":" + jsonString(name) + ",\"error\":" + jsonString(failure.what()) +
         ",\"status\":" + std::to_string(int(failure.status())) + "}\n";
}

// Writes a line to standard output. A reader that went away ends the run quietly.
void print(const std::string& text) { writeStandardOutput(std::vector<uint8_t>(text.begin(), text.end())); }

}  // namespace

// Records a failure and tells whether the next file should still be tried. The first failure sets
// the status and later ones leave it, so a damaged file followed by an unsupported one ends as
// notWellFormed; only a closed pipe replaces an earlier status.
bool noteFailure(const Failure& failure, ExitStatus* status) {
  if (failure.status() != ExitStatus::closedPipe) reportFailure(failure);
  if (*status == ExitStatus::success || failure.status() == ExitStatus::closedPipe) *status = failure.status();
  return failure.status() != ExitStatus::stopped && failure.status() != ExitStatus::usage &&
         failure.status() != ExitStatus::closedPipe;
}

ExitStatus runInfo(const FilterSession& filter, const InfoRequest& request) {
  ExitStatus status = ExitStatus::success;
  for (const std::string& file : request.files) {
    const InputSource input(file);
    const bool goOn = runForFile(input.displayName, &status, [&] {
      try {
        const DecodedInput decoded = readInput(filter, input, request.read);
        print(request.json ? factsJson(input.displayName, decoded.facts) : factsLine(input.displayName, decoded.facts));
      } catch (const Failure& failure) {
        // After a closed pipe there is no reader left to print for, and a usage failure concerns
        // the command line rather than this file.
        if (request.json && failure.status() != ExitStatus::closedPipe && failure.status() != ExitStatus::usage) {
          print(failureJson(input.displayName, failure));
        }
        // Passes the same failure on to runForFile, which holds the status; the JSON line doesn't
        // replace that.
        throw;
      }
    });
    if (!goOn) break;
  }
  return status;
}

}  // namespace cli
