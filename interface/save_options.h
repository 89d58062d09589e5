// The host's save-options records. SaveImageData picks the format by the record's run-time type
// (dynamic_cast, which works across modules: keep RTTI on). The filter only reads the fields.
#pragma once

#include <cstdint>

#include "interface/layout_check.h"

namespace glib {

class ImageSave {
 public:
  virtual ~ImageSave() {}
  uint8_t dither = 1;      // dither while reducing the frame to two colours
  uint8_t grayOutput = 0;  // handed to the row converter; changes nothing in one-bit output
  int32_t treeDepth = 0;   // quantizer tree depth; below 2 derived from the colour count
};

// Save as OTB.
class OTASave : public ImageSave {
 public:
  ~OTASave() override {}
};

// Save as WBMP.
class WBMSave : public ImageSave {
 public:
  ~WBMSave() override {}
};

}  // namespace glib

#if LORQ_PIN_LAYOUT
static_assert(LORQ_OFFSET(glib::ImageSave, dither) == 4, "ImageSave layout");
static_assert(LORQ_OFFSET(glib::ImageSave, grayOutput) == 5, "ImageSave layout");
static_assert(LORQ_OFFSET(glib::ImageSave, treeDepth) == 8, "ImageSave layout");
static_assert(sizeof(glib::ImageSave) == 12, "ImageSave layout");
static_assert(sizeof(glib::OTASave) == 12 && sizeof(glib::WBMSave) == 12, "save types add no field");
#endif
