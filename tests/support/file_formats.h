// The two formats side by side, as the tests state their files: the identifier, the description
// that information records give, a file of a picture and the pixels a load of it gives. WBMP
// first, as the filter registers them.
#pragma once

#include <cstdint>
#include <ostream>
#include <vector>

#include "image_bytes.h"
#include "interface/result_codes.h"

namespace testing_support {

struct FileFormat {
  const char* name;
  uint32_t id;
  const char* description;
  Bytes (*file)(const BitPicture&, uint8_t unusedBits);
  std::vector<uint32_t> (*pixels)(const BitPicture&);
};

inline const std::vector<FileFormat>& bothFormats() {
  static const std::vector<FileFormat> formats{{"WBMP", WBM, "Wireless Mono Bitmap", &wbmpFile, &wbmpPixels},
                                               {"OTB", OTA, "Nokia Logo Bitmap", &otbFile, &otbPixels}};
  return formats;
}

// As GoogleTest shows a test parameter: the name (not the bytes, whose padding is undefined).
inline void PrintTo(const FileFormat& format, std::ostream* out) { *out << format.name; }

inline Bytes fileOf(const FileFormat& format, const BitPicture& picture) { return format.file(picture, 0); }

}  // namespace testing_support
