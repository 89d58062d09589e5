// Where one input comes from: a named file, or standard input ("-") read whole into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace cli {

struct InputSource {
  std::string path;         // as given; "-" for standard input
  std::string displayName;  // for messages: the path, or "standard input"
  bool standardInput = false;

  explicit InputSource(const std::string& given);
  // The bytes of the file or of standard input. Throws Failure (missingFile) when the file cannot
  // be opened or read.
  std::vector<uint8_t> readAll() const;
};

// The extension of a path, lower case, without the dot ("" when none).
std::string extensionOf(const std::string& path);
// The file name of a path without folder and extension: the stem of an output in -o DIR.
std::string stemOf(const std::string& path);

}  // namespace cli
