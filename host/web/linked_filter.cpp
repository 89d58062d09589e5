#include "host/web/linked_filter.h"

#include <cstring>

#include "host/host_callbacks.h"
#include "host/host_document.h"
#include "interface/exports.h"
#include "interface/format_info.h"
#include "interface/image_frame.h"
#include "interface/layout_check.h"
#include "interface/result_codes.h"
#include "interface/save_options.h"

// wasm32 has the product's 32-bit pointers and natural alignment: the records' offsets and sizes
// are checked here as for the i686 build (interface/layout_check.h).
static_assert(LORQ_PIN_LAYOUT, "the browser build keeps the boundary records' 32-bit layout");

namespace web {
namespace {

void check(uint32_t result, const char* step) {
  if (result != RCOK) throw Failure{result, std::string(step) + ": " + resultMeaning(result)};
}

// Memory input: an empty block would select file input, which the page has none of.
void useInput(host::HostDocument& document, const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) throw Failure{BADI, std::string("the file is empty: ") + resultMeaning(BADI)};
  document.setMemoryInput(bytes);
}

}  // namespace

LinkedFilter::LinkedFilter() {
  check(registry_.registerFrom(&GetFilterInfo), "registration");
  const std::vector<std::string> problems = registry_.sanityCheck();
  if (!problems.empty()) throw Failure{IERR, "registration: " + problems.front()};
}

uint32_t LinkedFilter::formatNamed(const std::string& name) const {
  for (uint32_t i = 0; i < registry_.count(); ++i) {
    const FormatEntry& entry = registry_.entry(i);
    const std::string extensions = entry.extensionList.c_str() ? entry.extensionList.c_str() : "";
    size_t start = 0;
    while (start < extensions.size()) {
      size_t end = extensions.find('\n', start);
      if (end == std::string::npos) end = extensions.size();
      if (!name.empty() && extensions.compare(start, end - start, name) == 0) return entry.hostFields[0];
      start = end + 1;
    }
  }
  return 0;
}

FileFacts LinkedFilter::facts(const std::vector<uint8_t>& bytes, uint32_t formatId) const {
  host::HostDocument document(formatId);
  useInput(document, bytes);
  glib::PHNInfo* record = nullptr;
  const uint32_t result = GetFileInfo("", &document.doc(), &record);
  std::unique_ptr<glib::PHNInfo> owned(record);  // the host's from now on, whatever the result
  check(result, "reading the header");
  if (!owned) throw Failure{IERR, "the filter answered success but gave no record"};
  return {owned->formatId, owned->width, owned->height};
}

cli::Picture LinkedFilter::load(const std::vector<uint8_t>& bytes, uint32_t formatId) const {
  host::HostDocument document(formatId);
  useInput(document, bytes);
  check(LoadImageData("", &document.doc()), "reading the file");
  if (document.frameCount() < 1) throw Failure{IERR, "the filter answered success but added no frame"};
  ImageFrame& frame = document.frame(document.frameCount() - 1);
  if (frame.bitCount != 32 || frame.pixels == nullptr) throw Failure{IERR, "the loaded frame is not 32-bit"};
  // The buffer came from hostAllocPixels and stays the host's: copied into the picture, released.
  cli::Picture picture(frame.width, frame.height);
  std::memcpy(picture.rgba.data(), frame.pixels, picture.rgba.size());
  host::hostFreePixels(frame.pixels);
  frame.pixels = nullptr;
  return picture;
}

std::vector<uint8_t> LinkedFilter::save(const uint8_t* rgba, uint32_t width, uint32_t height, uint32_t formatId,
                                        bool dither) const {
  host::HostDocument document(formatId);
  // The frame borrows the pixels: a save only reads a 32-bit frame.
  std::unique_ptr<ImageFrame> frame(new ImageFrame(const_cast<uint8_t*>(rgba), width, height, false));
  frame->ownsPixels = 0;
  document.addFrame(frame.release());
  document.setMemoryOutput(true);
  glib::OTASave otb;
  glib::WBMSave wbmp;
  glib::ImageSave& options = formatId == OTA ? static_cast<glib::ImageSave&>(otb) : wbmp;
  options.dither = dither ? 1 : 0;
  check(SaveImageData("", &document.doc(), &options), "saving");
  return document.memoryOutput();
}

}  // namespace web
