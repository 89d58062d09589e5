// The information record that GetFileInfo makes. The filter allocates it; the host owns it from
// the moment its pointer is stored and releases it through the virtual destructor, so the record
// and its texts go back to the allocator that made them.
#pragma once

#include <cstdint>

#include "interface/layout_check.h"
#include "interface/object_model/object_model.h"
#include "interface/result_codes.h"

namespace glib {
class BaseFormatDesc;
class ImageInfo;
class PHNInfo;
}  // namespace glib
LORQ_MICROSOFT_CLASS(glib::BaseFormatDesc, void, ".?AVBaseFormatDesc@glib@@")
LORQ_MICROSOFT_CLASS(glib::ImageInfo, glib::BaseFormatDesc, ".?AVImageInfo@glib@@")
LORQ_MICROSOFT_CLASS(glib::PHNInfo, glib::ImageInfo, ".?AVPHNInfo@glib@@")

namespace glib {

class BaseFormatDesc LORQ_BOUNDARY_ROOT(BaseFormatDesc) {
 public:
  LORQ_VIRTUAL ~BaseFormatDesc();
};

class ImageInfo : public object_model::Derived<ImageInfo, BaseFormatDesc> {
 public:
  ImageInfo();
  ~ImageInfo() LORQ_OVERRIDE;  // releases description and secondText with delete[]
  ImageInfo(const ImageInfo&) = delete;
  ImageInfo& operator=(const ImageInfo&) = delete;

  uint32_t hostField0 = 0;
  uint32_t formatId = WBM;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bitCount = 0;  // bits per pixel as the file states it
  uint32_t hostField1 = 1;
  uint32_t fileSize = 0;
  uint32_t hostFields2[5] = {0, 0, 0, 0, 0};
  int32_t hostField3 = -1;
  uint8_t hostBytes4[3] = {1, 0, 0};
  int32_t hostField5 = 8;
  uint32_t hostField6 = 0;
  uint32_t fileTime = 0;        // seconds since 1970; 0 for memory input
  char* description = nullptr;  // zero-terminated name of the format, owned
  char* secondText = nullptr;   // owned, released like description
  uint32_t hostField7 = 0;
  uint8_t hostByte8 = 0;
  uint8_t hostBytes9[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

class PHNInfo : public object_model::Derived<PHNInfo, ImageInfo> {
 public:
  ~PHNInfo() LORQ_OVERRIDE;
};

}  // namespace glib

#if LORQ_PIN_LAYOUT
static_assert(LORQ_OFFSET(glib::PHNInfo, hostField0) == 4, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, formatId) == 8, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, width) == 12, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, height) == 16, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, bitCount) == 20, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, fileSize) == 28, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, hostField3) == 52, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, hostBytes4) == 56, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, hostField5) == 60, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, fileTime) == 68, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, description) == 72, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, secondText) == 76, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, hostField7) == 80, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, hostByte8) == 84, "PHNInfo layout");
static_assert(LORQ_OFFSET(glib::PHNInfo, hostBytes9) == 85, "PHNInfo layout");
static_assert(sizeof(glib::PHNInfo) == 96, "PHNInfo layout");
#endif
