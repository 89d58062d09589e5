// The host's save-options records. SaveImageData picks the format by the record's run-time type,
// as dynamic_cast tells it (object_model::boundary_cast; keep RTTI on). The filter only reads the
// fields.
#pragma once

#include <cstdint>

#include "interface/layout_check.h"
#include "interface/object_model/object_model.h"

namespace glib {
class ImageSave;
class OTASave;
class WBMSave;
}  // namespace glib
LORQ_MICROSOFT_CLASS(glib::ImageSave, void, ".?AVImageSave@glib@@")
LORQ_MICROSOFT_CLASS(glib::OTASave, glib::ImageSave, ".?AVOTASave@glib@@")
LORQ_MICROSOFT_CLASS(glib::WBMSave, glib::ImageSave, ".?AVWBMSave@glib@@")

namespace glib {

class ImageSave LORQ_BOUNDARY_ROOT(ImageSave) {
 public:
  LORQ_VIRTUAL ~ImageSave() {}
  uint8_t dither = 1;      // dither while reducing the frame to two colours
  uint8_t grayOutput = 0;  // handed to the row converter; changes nothing in one-bit output
  int32_t treeDepth = 0;   // quantizer tree depth; below 2 derived from the colour count
};

// Save as OTB.
class OTASave : public object_model::Derived<OTASave, ImageSave> {
 public:
  ~OTASave() LORQ_OVERRIDE {}
};

// Save as WBMP.
class WBMSave : public object_model::Derived<WBMSave, ImageSave> {
 public:
  ~WBMSave() LORQ_OVERRIDE {}
};

}  // namespace glib

#if LORQ_PIN_LAYOUT
static_assert(LORQ_OFFSET(glib::ImageSave, dither) == 4, "ImageSave layout");
static_assert(LORQ_OFFSET(glib::ImageSave, grayOutput) == 5, "ImageSave layout");
static_assert(LORQ_OFFSET(glib::ImageSave, treeDepth) == 8, "ImageSave layout");
static_assert(sizeof(glib::ImageSave) == 12, "ImageSave layout");
static_assert(sizeof(glib::OTASave) == 12 && sizeof(glib::WBMSave) == 12, "save types add no field");
#endif
