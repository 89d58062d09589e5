// SaveImageData: opens the call's output, lets the run-time type of the save options choose the
// format, and closes. Nothing thrown leaves it (guardBoundary); the scope closes on every way out,
// so a memory save hands its block and byte count back whatever the answer.
#include "formats/monochrome_save.h"
#include "interface/exports.h"
#include "interface/exports/boundary_guard.h"
#include "interface/exports/stream_scope.h"
#include "interface/save_options.h"

namespace {

constexpr const char* kWriteMode = "wb";

// The output is opened (a file created or truncated) before the options are looked at, so options
// of no save type leave an empty file or an empty handed-back block.
uint32_t save(const char* path, ImageDoc& doc, glib::ImageSave* options) {
  StreamScope scope(path, doc, kWriteMode);
  if (const uint32_t failed = scope.openFailure(); failed != RCOK) return failed;
  if (const auto* wbmp = object_model::boundary_cast<glib::WBMSave>(options)) {
    return saveMonochrome(scope.stream(), &doc, wbmp, MonochromeFormat::wbmp);
  }
  if (const auto* otb = object_model::boundary_cast<glib::OTASave>(options)) {
    return saveMonochrome(scope.stream(), &doc, otb, MonochromeFormat::otb);
  }
  return uint32_t(NSUP);
}

}  // namespace

extern "C" LORQ_EXPORT uint32_t SaveImageData(const char* path, ImageDoc* doc, glib::ImageSave* options) {
  return guardBoundary([&] { return save(path, *doc, options); });
}
