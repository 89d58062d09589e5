// The four functions the filter module exports, with C linkage and the platform's default C
// calling convention. Each answers a result code (interface/result_codes.h) and never throws.
#pragma once

#include <cstdint>

#include "interface/host_records.h"

namespace glib {
class PHNInfo;
class ImageSave;
}  // namespace glib

#if defined(LORQ_BUILDING_FILTER)
#if defined(_WIN32)
#define LORQ_EXPORT  // lorq.def names the exports
#else
#define LORQ_EXPORT __attribute__((visibility("default")))
#endif
#else
#define LORQ_EXPORT
#endif

extern "C" {
// Registers WBMP and then OTB in the request's list (query 0) and announces the interface version.
LORQ_EXPORT uint32_t GetFilterInfo(uint32_t query, FilterInfoRequest* request);
// Reads a file's header into a new information record stored in *place.
LORQ_EXPORT uint32_t GetFileInfo(const char* path, ImageDoc* doc, glib::PHNInfo** place);
// Decodes a file into a new 32-bit frame appended to the document.
LORQ_EXPORT uint32_t LoadImageData(const char* path, ImageDoc* doc);
// Writes frame 0 of the document in the format that the options' type names.
LORQ_EXPORT uint32_t SaveImageData(const char* path, ImageDoc* doc, glib::ImageSave* options);

typedef uint32_t (*GetFilterInfoFn)(uint32_t, FilterInfoRequest*);
typedef uint32_t (*GetFileInfoFn)(const char*, ImageDoc*, glib::PHNInfo**);
typedef uint32_t (*LoadImageDataFn)(const char*, ImageDoc*);
typedef uint32_t (*SaveImageDataFn)(const char*, ImageDoc*, glib::ImageSave*);
}

// The interface version that GetFilterInfo announces.
constexpr uint32_t kFilterInterfaceVersion = 0x0702;
