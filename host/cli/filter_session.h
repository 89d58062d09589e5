// lorq's use of the filter module, as any host uses it: load the module, register its formats,
// then one document per call to GetFileInfo, LoadImageData or SaveImageData, with the host
// callbacks of host/ and the progress watch that draws the bar and honours Ctrl-C.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/cli/picture.h"
#include "host/filter_module.h"
#include "host/format_registry.h"

namespace cli {

// What GetFileInfo tells about a file.
struct FileFacts {
  uint32_t formatId = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitCount = 0;
  uint32_t fileSize = 0;
  std::string description;
};

struct SaveSettings {
  bool dither = false;  // the filter's own error diffusion; the colour tree's depth is its choice
};

// The two colours a one-bit format decodes to: ink for a set pixel in OTB, a clear one in WBMP.
struct FormatColours {
  Rgba ink;
  Rgba paper;
};
FormatColours coloursOf(uint32_t formatId);

class FilterSession {
 public:
  // Loads and registers the module. Throws Failure (missingFile when it cannot be loaded,
  // internal when its registration fails).
  explicit FilterSession(const std::string& modulePath);

  // The registered format with this extension or name ("otb", "gsm", "wbmp", "wbm"), or 0.
  uint32_t formatNamed(const std::string& name) const;
  // The short name of a registered format: its first extension in capitals ("OTB", "WBMP").
  std::string displayName(uint32_t formatId) const;

  // Each reads a file's bytes, handed over as memory input; name is the file for messages.
  // Each throws Failure with the result code's meaning, or stopped after Ctrl-C.
  FileFacts readFacts(const std::vector<uint8_t>& bytes, uint32_t formatId, const std::string& name) const;
  Picture load(const std::vector<uint8_t>& bytes, uint32_t formatId, const std::string& name) const;
  // Saves to the file at path, or into memory when path is empty (the bytes are returned).
  // name is the output as the user knows it, for messages.
  std::vector<uint8_t> save(const Picture& picture, uint32_t formatId, const SaveSettings& settings,
                            const std::string& path, const std::string& name) const;

 private:
  const FormatEntry* entryFor(uint32_t formatId) const;
  std::string modulePath_;
  std::unique_ptr<host::FilterModule> module_;
  std::unique_ptr<host::FormatRegistry> registry_;
};

}  // namespace cli
