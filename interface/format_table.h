// The formats the filter handles, in registration order: WBMP first, then OTB.
#pragma once

#include <cstdint>

#include "interface/result_codes.h"

struct FormatDescription {
  uint32_t id;
  const char* extensionList;  // extensions without dots, separated by line feeds
  const char* dialogFilter;   // "|description|patterns"
};

constexpr const char* kFilterIdentifier = "lorq";

constexpr FormatDescription kFormats[] = {
    {WBM, "wbmp\nwbm", "|WBMP - Wireless Mono Bitmap|*.wbmp;*.wbm"},
    {OTA, "otb\ngsm", "|OTB - Nokia Logo Bitmap|*.otb;*.gsm"},
};
