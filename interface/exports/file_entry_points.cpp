// GetFileInfo and LoadImageData: open the call's stream, run the step of the document's format,
// close. Nothing thrown leaves them (guardBoundary), and the scope closes on every way out.
#include "formats/format_table.h"
#include "interface/exports.h"
#include "interface/exports/boundary_guard.h"
#include "interface/exports/stream_scope.h"

namespace {

constexpr const char* kReadMode = "rb";

// Runs step(format, stream) for the document's format over the call's stream: MISS when the
// input cannot be opened, NSUP (nothing read) for a format the filter does not handle.
template <typename Step>
uint32_t runReadingStep(const char* path, ImageDoc& doc, Step step) {
  StreamScope scope(path, doc, kReadMode);
  const uint32_t opened = scope.openFailure();
  if (opened != RCOK) return opened;
  const FormatDescription* format = findFormat(doc.formatId);
  if (format == nullptr) return NSUP;
  return step(*format, scope.stream());
}

}  // namespace

extern "C" LORQ_EXPORT uint32_t GetFileInfo(const char* path, ImageDoc* doc, glib::PHNInfo** place) {
  return guardBoundary([&] {
    return runReadingStep(
        path, *doc, [&](const FormatDescription& format, VStream& stream) { return format.readInfo(stream, place); });
  });
}

extern "C" LORQ_EXPORT uint32_t LoadImageData(const char* path, ImageDoc* doc) {
  return guardBoundary([&] {
    return runReadingStep(path, *doc,
                          [&](const FormatDescription& format, VStream& stream) { return format.load(stream, doc); });
  });
}
