// The host callbacks, all in the platform's default C calling convention.
#pragma once

#include <cstdint>

struct FormatEntry;
struct ProgressInfo;

extern "C" {
// Makes one format entry: (id, 0, 0, 0, extension list, file-dialog filter, filter identifier).
typedef FormatEntry* (*FormatFactoryFn)(uint32_t id, uint32_t, uint32_t, uint32_t, const char* extensions,
                                        const char* dialogFilter, const char* identifier);
// A buffer of width x height cells of bpp bits, rows top to bottom without padding, or none.
typedef void* (*AllocPixelsFn)(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t);
// Releases a buffer from AllocPixelsFn; must accept none.
typedef void (*FreePixelsFn)(void* pixels);
// A progress report; answering 0 asks the filter to stop.
typedef uint8_t (*ProgressFn)(ProgressInfo* info);
// Memory-save output blocks.
typedef void* (*MemAllocFn)(uint32_t size);
typedef void (*MemFreeFn)(void* block);
typedef void* (*MemReallocFn)(void* block, uint32_t size);
}
