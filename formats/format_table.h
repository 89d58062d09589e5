// The formats the filter handles, in registration order: WBMP first, then OTB, with the steps
// that GetFileInfo and LoadImageData run for each.
#pragma once

#include <cstdint>

#include "formats/otb.h"
#include "formats/wbmp.h"
#include "interface/result_codes.h"

class VStream;

using ReadInfoStep = uint32_t (*)(VStream& stream, glib::PHNInfo** place);
using LoadStep = uint32_t (*)(VStream& stream, ImageDoc* doc);

struct FormatDescription {
  uint32_t id;
  const char* extensionList;  // extensions without dots, separated by line feeds
  const char* dialogFilter;   // "|description|patterns"
  ReadInfoStep readInfo;
  LoadStep load;
};

constexpr const char* kFilterIdentifier = "lorq";

constexpr FormatDescription kFormats[] = {
    {WBM, "wbmp\nwbm", "|WBMP - Wireless Mono Bitmap|*.wbmp;*.wbm", &readWbmpInfo, &loadWbmp},
    {OTA, "otb\ngsm", "|OTB - Nokia Logo Bitmap|*.otb;*.gsm", &readOtbInfo, &loadOtb},
};

// The format with the given identifier, or none.
inline const FormatDescription* findFormat(uint32_t id) {
  for (const FormatDescription& format : kFormats) {
    if (format.id == id) return &format;
  }
  return nullptr;
}
