// The filter as the page's host sees it. In the browser the filter is linked into the same
// WebAssembly program instead of being loaded at run time, but the page uses it as every host
// does: it registers the formats through GetFilterInfo with its own factory, then calls
// GetFileInfo, LoadImageData and SaveImageData on documents with memory input and output and the
// host callbacks of host/.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/picture.h"
#include "host/format_registry.h"

namespace web {

// A failed step: the filter's result code (or IERR for the host's own faults) and what to tell.
struct Failure {
  uint32_t code;
  std::string message;
};

// What GetFileInfo tells about an OTB or WBMP file.
struct FileFacts {
  uint32_t formatId = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

class LinkedFilter {
 public:
  // Registers the formats. Throws Failure when the registration fails or looks wrong.
  LinkedFilter();

  // The registered format whose extension list holds this name ("otb", "wbmp", ...), or 0.
  uint32_t formatNamed(const std::string& name) const;

  // Each throws Failure with the result code's meaning.
  FileFacts facts(const std::vector<uint8_t>& bytes, uint32_t formatId) const;
  cli::Picture load(const std::vector<uint8_t>& bytes, uint32_t formatId) const;
  // Saves width x height RGBA pixels (which stay the caller's); dither asks for the filter's
  // error diffusion.
  std::vector<uint8_t> save(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t formatId, bool dither) const;

 private:
  host::FormatRegistry registry_;
};

}  // namespace web
