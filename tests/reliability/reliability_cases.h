// What the reliability tests run over and over: the two formats with their files and save
// options, frames of every depth the save handles, and calls through a module's exports with the
// output on a file, in host blocks or on the C heap.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "file_formats.h"
#include "frame_builder.h"
#include "frames.h"
#include "host/filter_module.h"
#include "interface/save_options.h"
#include "loaded_filter.h"

namespace reliability {

using testing_support::BitPicture;
using testing_support::Bytes;
using testing_support::Input;

using Format = testing_support::FileFormat;
using testing_support::bothFormats;
using testing_support::fileOf;

// Save options of the format's type, as a host keeps them.
class SaveOptions {
 public:
  SaveOptions(uint32_t formatId, uint8_t dither, int32_t treeDepth = 0) {
    wbmp_.dither = otb_.dither = dither;
    wbmp_.treeDepth = otb_.treeDepth = treeDepth;
    options_ = formatId == OTA ? static_cast<glib::ImageSave*>(&otb_) : &wbmp_;
  }
  glib::ImageSave* get() { return options_; }

 private:
  glib::WBMSave wbmp_;
  glib::OTASave otb_;
  glib::ImageSave* options_;
};

// Where a save writes: a file, a block grown through the host's callbacks, or one on the C heap
// (a document without memAlloc).
enum class Output { File, HostBlock, CHeapBlock };

inline const char* outputName(Output output) {
  switch (output) {
    case Output::File: return "File";
    case Output::HostBlock: return "HostBlock";
    case Output::CHeapBlock: return "CHeapBlock";
  }
  return "?";
}

// SaveImageData of the document's frame 0 through the module, and what was written.
struct Saved {
  uint32_t result;
  Bytes bytes;
};

inline Saved saveThrough(host::FilterModule& module, testing_support::SaveDocument& document, uint32_t formatId,
                         Output output, const std::string& path, uint8_t dither = 1, uint32_t blockSize = 0) {
  SaveOptions options(formatId, dither);
  if (output != Output::File) document.document().setMemoryOutput(output == Output::HostBlock, blockSize, blockSize);
  const uint32_t result =
      module.saveImageData(output == Output::File ? path.c_str() : "", document.doc(), options.get());
  if (output != Output::File) return {result, document.document().memoryOutput()};
  return {result, testing_support::readFile(path)};
}

}  // namespace reliability
