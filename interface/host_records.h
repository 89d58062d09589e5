// The records that cross the boundary between the host and the filter, field for field in the
// host's order (natural alignment, a 32-bit little-endian process for the product).
#pragma once

#include <cstdint>

#include "gen/basic_string.h"
#include "interface/callbacks.h"
#include "interface/handles.h"
#include "interface/layout_check.h"
#include "interface/pointer_list.h"

// The host's document, handed to every export except GetFilterInfo.
struct ImageDoc {
  uint32_t hostFields0[2];
  uint32_t formatId;  // OTA or WBM: chooses the information and load steps
  AllocPixelsFn allocPixels;
  FreePixelsFn freePixels;
  ProgressFn progress;    // may be none: then no reports are made
  uint32_t progressData;  // copied into every ProgressInfo
  PointerList frames;     // ImageFrame pointers; a load appends one, a save uses element 0
  uint32_t hostFields1[2];
  void* memData;  // memory I/O: input block of a read, output block after a memory save
  uint32_t hostField2;
  uint32_t memSize;  // 0 selects file I/O; else input size, or bytes written after a memory save
  uint32_t hostFields3[2];
  MemAllocFn memAlloc;  // none: the C library's malloc, realloc and free serve the output block
  MemFreeFn memFree;
  MemReallocFn memRealloc;
  uint32_t memInitialSize;  // first size of the output block; 0 means 0xFFFF
  uint32_t memGrowBy;       // growth step of the output block; 0 means 0xFFFF
};

// What GetFilterInfo receives.
struct FilterInfoRequest {
  FormatFactoryFn factory;
  PointerList* formatList;  // FormatEntry pointers
  uint32_t version;         // written by the filter
};

// The host's record of one registered format, made by its factory and owned by its list.
struct FormatEntry {
  FormatEntry() = default;
  ~FormatEntry();  // releases the module handle, then the texts (the last one first)
  FormatEntry(const FormatEntry&) = delete;
  FormatEntry& operator=(const FormatEntry&) = delete;

  uint32_t hostFields[3] = {0, 0, 0};
  gen::basic_string<char> extensionList;
  gen::basic_string<char> dialogFilter;
  gen::basic_string<char> filterIdentifier;
  gen::basic_string<char> hostText;
  uint8_t hostByte = 0;
  uint8_t filterFlag = 0;  // set to 1 by the filter on every entry it registers
  HMODULE module = nullptr;
};

// The record handed to the host's progress callback, alive only during the report.
struct ProgressInfo {
  uint32_t total = 0;     // what positions count up to
  int32_t position = -1;  // -1 starts, -2 ends, in between the point reached
  uint32_t progressData = 0;
  uint8_t flag = 1;
  uint32_t hostFields[3] = {0, 0, 0};
  gen::basic_string<char> message;
};

#if LORQ_PIN_LAYOUT
static_assert(sizeof(gen::array<char>) == 24, "gen::array layout");
static_assert(sizeof(gen::array<unsigned char>) == 24, "gen::array layout");
static_assert(sizeof(gen::basic_string<char>) == 24, "gen::basic_string layout");
static_assert(LORQ_OFFSET(gen::array<char>, count) == 4, "gen::array layout");
static_assert(LORQ_OFFSET(gen::array<char>, capacity) == 8, "gen::array layout");
static_assert(LORQ_OFFSET(gen::array<char>, initialCapacity) == 12, "gen::array layout");
static_assert(LORQ_OFFSET(gen::array<char>, growBy) == 16, "gen::array layout");
static_assert(LORQ_OFFSET(gen::array<char>, data) == 20, "gen::array layout");

static_assert(offsetof(ImageDoc, formatId) == 8, "ImageDoc layout");
static_assert(offsetof(ImageDoc, allocPixels) == 12, "ImageDoc layout");
static_assert(offsetof(ImageDoc, freePixels) == 16, "ImageDoc layout");
static_assert(offsetof(ImageDoc, progress) == 20, "ImageDoc layout");
static_assert(offsetof(ImageDoc, progressData) == 24, "ImageDoc layout");
static_assert(offsetof(ImageDoc, frames) == 28, "ImageDoc layout");
static_assert(offsetof(ImageDoc, memData) == 64, "ImageDoc layout");
static_assert(offsetof(ImageDoc, memSize) == 72, "ImageDoc layout");
static_assert(offsetof(ImageDoc, memAlloc) == 84, "ImageDoc layout");
static_assert(offsetof(ImageDoc, memFree) == 88, "ImageDoc layout");
static_assert(offsetof(ImageDoc, memRealloc) == 92, "ImageDoc layout");
static_assert(offsetof(ImageDoc, memInitialSize) == 96, "ImageDoc layout");
static_assert(offsetof(ImageDoc, memGrowBy) == 100, "ImageDoc layout");
static_assert(sizeof(ImageDoc) == 104, "ImageDoc layout");

static_assert(offsetof(FilterInfoRequest, formatList) == 4, "FilterInfoRequest layout");
static_assert(offsetof(FilterInfoRequest, version) == 8, "FilterInfoRequest layout");
static_assert(sizeof(FilterInfoRequest) == 12, "FilterInfoRequest layout");

static_assert(LORQ_OFFSET(FormatEntry, extensionList) == 12, "FormatEntry layout");
static_assert(LORQ_OFFSET(FormatEntry, dialogFilter) == 36, "FormatEntry layout");
static_assert(LORQ_OFFSET(FormatEntry, filterIdentifier) == 60, "FormatEntry layout");
static_assert(LORQ_OFFSET(FormatEntry, hostText) == 84, "FormatEntry layout");
static_assert(LORQ_OFFSET(FormatEntry, hostByte) == 108, "FormatEntry layout");
static_assert(LORQ_OFFSET(FormatEntry, filterFlag) == 109, "FormatEntry layout");
static_assert(LORQ_OFFSET(FormatEntry, module) == 112, "FormatEntry layout");
static_assert(sizeof(FormatEntry) == 116, "FormatEntry layout");

static_assert(LORQ_OFFSET(ProgressInfo, position) == 4, "ProgressInfo layout");
static_assert(LORQ_OFFSET(ProgressInfo, progressData) == 8, "ProgressInfo layout");
static_assert(LORQ_OFFSET(ProgressInfo, flag) == 12, "ProgressInfo layout");
static_assert(LORQ_OFFSET(ProgressInfo, hostFields) == 16, "ProgressInfo layout");
static_assert(LORQ_OFFSET(ProgressInfo, message) == 28, "ProgressInfo layout");
static_assert(sizeof(ProgressInfo) == 52, "ProgressInfo layout");
#endif
