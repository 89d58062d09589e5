// Where one input comes from: a named file, mapped into memory, or standard input ("-") read
// whole into memory. A name such as "anim.gif[3]" names frame 3 of anim.gif when no file of the
// whole name exists.
#pragma once

#include <cstdint>
#include <string>

#include "host/cli/input_bytes.h"

namespace cli {

struct InputSource {
  std::string path;         // the file; "-" for standard input
  std::string displayName;  // for messages: the name as given, or "standard input"
  bool standardInput = false;
  int32_t frame = -1;  // the frame named by a "[N]" suffix, or -1

  explicit InputSource(const std::string& given);
  // The bytes of the file or of standard input. Throws Failure: missingFile when the file cannot
  // be opened or read (no such file, permission denied, a folder), notWellFormed when it is empty.
  InputBytes readAll() const;
};

// The extension of a path, lower case, without the dot ("" when none).
std::string extensionOf(const std::string& path);
// The file name of a path without folder and extension: the stem of an output in -o DIR.
std::string stemOf(const std::string& path);

}  // namespace cli
