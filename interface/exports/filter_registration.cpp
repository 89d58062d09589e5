// GetFilterInfo: announces the interface version and registers the formats in the host's list.
#include "formats/format_table.h"
#include "interface/exports.h"
#include "interface/exports/boundary_guard.h"

namespace {

void registerFormat(const FormatDescription& format, FilterInfoRequest& request) {
  FormatEntry* entry =
      request.factory(format.id, 0, 0, 0, format.extensionList, format.dialogFilter, kFilterIdentifier);
  PointerList& list = *request.formatList;
  try {
    list.append(entry);
  } catch (...) {
    delete entry;  // never joined the host's list, so nobody else would release it
    throw;
  }
  static_cast<FormatEntry*>(list.at(list.count - 1))->filterFlag = 1;
}

}  // namespace

extern "C" LORQ_EXPORT uint32_t GetFilterInfo(uint32_t query, FilterInfoRequest* request) {
  if (query != 0) return RCOK;
  return guardBoundary([&] {
    request->version = kFilterInterfaceVersion;
    for (const FormatDescription& format : kFormats) registerFormat(format, *request);
    return uint32_t(RCOK);
  });
}
