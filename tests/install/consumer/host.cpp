// Compiles the boundary as a host sees it: the export types, the records it fills and reads.
#include <cstdio>

#include "interface/exports.h"
#include "interface/format_info.h"
#include "interface/host_records.h"
#include "interface/image_frame.h"
#include "interface/result_codes.h"
#include "interface/save_options.h"

int main() {
  GetFilterInfoFn getFilterInfo = nullptr;
  LoadImageDataFn loadImageData = nullptr;
  std::printf("filter %s, interface %#x, %s\n", LORQ_MODULE_PATH, unsigned(kFilterInterfaceVersion),
              getFilterInfo == nullptr && loadImageData == nullptr ? "not loaded" : "loaded");
  return 0;
}
