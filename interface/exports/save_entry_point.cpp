// SaveImageData: opens the call's output, lets the run-time type of the save options choose the
// format, and closes. Nothing thrown leaves it (guardBoundary); the scope closes on every way out,
// so a memory save hands its block and byte count back whatever the answer.
#include "formats/monochrome_save.h"
#include "interface/exports.h"
#include "interface/exports/boundary_guard.h"
#include "interface/exports/stream_scope.h"
#include "interface/image_frame.h"
#include "interface/save_options.h"

namespace {

constexpr const char* kWriteMode = "wb";
// More than the header of either format takes: WBMP 2 bytes and two sizes of up to 5, OTB 4 or 6.
constexpr uint64_t kLargestHeader = 16;

// The most bytes the save of the document's first frame writes: a header and rows of one bit a
// pixel, or 0 without a frame.
uint64_t expectedOutput(const ImageDoc& doc) {
  if (doc.frames.count == 0 || doc.frames.items[0] == nullptr) return 0;
  const auto* frame = static_cast<const ImageFrame*>(doc.frames.items[0]);
  return kLargestHeader + (uint64_t(frame->width) + 7) / 8 * frame->height;
}

// The output is opened (a file created or truncated) before the options are looked at, so options
// of no save type leave an empty file or an empty handed-back block.
uint32_t save(const char* path, ImageDoc& doc, glib::ImageSave* options) {
  StreamScope scope(path, doc, kWriteMode);
  if (const uint32_t failed = scope.openFailure(); failed != RCOK) return failed;
  if (const auto* wbmp = object_model::boundary_cast<glib::WBMSave>(options)) {
    scope.expectOutput(expectedOutput(doc));
    return saveMonochrome(scope.stream(), &doc, wbmp, MonochromeFormat::wbmp);
  }
  if (const auto* otb = object_model::boundary_cast<glib::OTASave>(options)) {
    scope.expectOutput(expectedOutput(doc));
    return saveMonochrome(scope.stream(), &doc, otb, MonochromeFormat::otb);
  }
  return uint32_t(NSUP);
}

}  // namespace

extern "C" LORQ_EXPORT uint32_t SaveImageData(const char* path, ImageDoc* doc, glib::ImageSave* options) {
  return guardBoundary([&] { return save(path, *doc, options); });
}
