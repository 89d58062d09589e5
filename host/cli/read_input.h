// One input read whole, the same way for every command: its bytes, its format, the checks of its
// header, and its pixels from the filter (OTB, WBMP) or from a picture library, with the facts
// that `lorq info` prints. A file that `info` accepts is one that `convert` reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/cli/arguments.h"
#include "host/cli/filter_session.h"
#include "host/cli/input_format.h"
#include "host/cli/input_source.h"
#include "host/cli/picture.h"
#include "host/picture/pipeline.h"

namespace cli {

struct InputFacts {
  InputFormat format = InputFormat::unknown;
  std::string formatName;  // as shown: "PNG", "OTB", "PBM"
  uint32_t width = 0;
  uint32_t height = 0;
  std::string depth;  // "1 bit per pixel", "8-bit RGBA", "palette of 4"
  uint64_t fileSize = 0;
  std::string description;      // of a handset file: the filter's description of its format
  bool continuousRows = false;  // an OTB file whose rows are one stream of bits
  uint32_t frames = 1;
  uint32_t frame = 0;
  uint32_t monoFormat = 0;  // OTA or WBM when the filter decoded it (its two colours are known)
};

struct DecodedInput {
  Picture picture;
  InputFacts facts;
  // Set when the picture was reduced while it was decoded: then `picture` stands for one of
  // facts.width x facts.height pixels.
  std::optional<picture::Shrunk> shrunk;
};

// Throws Failure with the file's name and the cause in words. preparingFor: the preparation the
// picture is read for, which lets the decoders that read row by row reduce it on the way in
// (see DecodeContext::readFor); null for the whole picture.
DecodedInput readInput(const FilterSession& filter, const InputSource& input, const ReadRequest& request,
                       const picture::Settings* preparingFor = nullptr);

}  // namespace cli
