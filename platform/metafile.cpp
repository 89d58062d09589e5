/*
 * Hands the handle to GDI on Windows; elsewhere ignores it, null included, and adds one to a
 * process-wide count.
 */
#include "platform/metafile.h"

#if defined(_WIN32)
#include <windows.h>

namespace platform {
void deleteMetafile(HENHMETAFILE metafile) { DeleteEnhMetaFile(metafile); }
}  // namespace platform

#else
#include <atomic>

namespace platform {
namespace {
// Atomic, so deletions from several threads are all counted.
std::atomic<unsigned long> deletions{0};
}  // namespace

void deleteMetafile(HENHMETAFILE) { deletions.fetch_add(1, std::memory_order_relaxed); }
unsigned long metafileDeletions() { return deletions.load(std::memory_order_relaxed); }
}  // namespace platform
#endif
