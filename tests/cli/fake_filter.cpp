// A stand-in filter module for the command's failure tests: it registers the same two formats as
// lorq.so, and its other exports answer the result code named by FAKE_FILTER_RESULT (for
// example "WERR"), so that every code the real filter can answer reaches lorq on demand. A save
// to a file first writes a few bytes, as a save that fails half-way does.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "interface/exports.h"
#include "interface/result_codes.h"

namespace {

uint32_t chosenResult() {
  const char* name = std::getenv("FAKE_FILTER_RESULT");
  if (name == nullptr || std::strlen(name) != 4) return IERR;
  return fourLetters(name[0], name[1], name[2], name[3]);
}

void registerFormat(FilterInfoRequest* request, uint32_t id, const char* extensions, const char* filter) {
  FormatEntry* entry = request->factory(id, 0, 0, 0, extensions, filter, "lorq");
  request->formatList->append(entry);
  entry->filterFlag = 1;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) uint32_t GetFilterInfo(uint32_t query, FilterInfoRequest* request) {
  if (query != 0) return RCOK;
  request->version = kFilterInterfaceVersion;
  registerFormat(request, WBM, "wbmp\nwbm", "|WBMP - Wireless Mono Bitmap|*.wbmp;*.wbm");
  registerFormat(request, OTA, "otb\ngsm", "|OTB - Nokia Logo Bitmap|*.otb;*.gsm");
  return RCOK;
}

extern "C" __attribute__((visibility("default"))) uint32_t GetFileInfo(const char*, ImageDoc*, glib::PHNInfo**) {
  return chosenResult();
}

extern "C" __attribute__((visibility("default"))) uint32_t LoadImageData(const char*, ImageDoc*) {
  return chosenResult();
}

extern "C" __attribute__((visibility("default"))) uint32_t SaveImageData(const char* path, ImageDoc* doc,
                                                                         glib::ImageSave*) {
  if (doc->memSize == 0) {
    if (FILE* file = std::fopen(path, "wb")) {
      std::fputs("partial", file);
      std::fclose(file);
    }
  }
  return chosenResult();
}
