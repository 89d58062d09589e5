// The boundary records as a Windows host application declares them, written from the documented
// layout and compiled natively in the Microsoft C++ ABI: its own containers with their virtual
// tables, its own save options, frames and attachments. Nothing here comes from the filter's
// headers, so a fault shared by those headers and the module cannot hide itself.
#pragma once

#include "host_runtime.h"

namespace gen {

// The virtual table pointer and four 32-bit fields take 20 bytes with 4-byte pointers; the data
// pointer of array then makes 24. Reordering the fields or the virtual functions changes what the
// module sees at a given offset or table slot.
class base_array {
 public:
  base_array(uint32_t initialCapacity, uint32_t growBy)
      : count(0), capacity(0), initialCapacity(initialCapacity), growBy(growBy) {}
  virtual ~base_array() {}
  uint32_t count;
  uint32_t capacity;
  uint32_t initialCapacity;
  uint32_t growBy;
};

// Owns one block from new[], released in the destructor. Elements of a plain type such as char
// start uninitialised, and count stays 0 however large the capacity is.
template <typename T>
class array : public base_array {
 public:
  typedef int (*compare_fn)(const T* element, const T* value);
  array(uint32_t initialCapacity, uint32_t growBy) : base_array(initialCapacity, growBy), data(nullptr) {
    if (initialCapacity != 0) {
      data = new T[initialCapacity];
      capacity = initialCapacity;
    }
  }
  ~array() { delete[] data; }
  // Linear search from the front: the first element for which compare returns 0 wins, and -1 means
  // no match. It comes after the destructor in the virtual table, so its place in the class
  // matters.
  virtual int32_t find(const T* value, compare_fn compare) const {
    for (uint32_t i = 0; i < count; ++i) {
      if (compare(data + i, value) == 0) return int32_t(i);
    }
    return -1;
  }
  T* data;
};

// Once assigned, count includes the terminating zero: "otb" gives 4 and a null or empty text gives
// 1. A string that was only constructed has count 0, although c_str() already returns an empty
// text.
template <typename C>
class basic_string : public array<C> {
 public:
  basic_string() : array<C>(64, 32) { this->data[0] = 0; }
  void assign(const C* text) {
    const uint32_t length = text == nullptr ? 0 : uint32_t(strlen(text));
    // Growth is to the exact size and ignores growBy: a text of 64 characters needs 65 bytes, so
    // the first block of 64 is replaced by one of 65. The old block is freed before the text is
    // copied, so text must not point into this string's own buffer.
    if (this->capacity < length + 1) {
      delete[] this->data;
      this->data = new C[length + 1];
      this->capacity = length + 1;
    }
    memcpy(this->data, text == nullptr ? "" : text, length);
    this->data[length] = 0;
    this->count = length + 1;
  }
  const C* c_str() const { return this->data; }
};

}  // namespace gen

namespace glib {

class BaseFormatDesc {
 public:
  virtual ~BaseFormatDesc();  // the filter's: the host only deletes records the filter made
};

// With 4-byte pointers, hostBytes4 ends at offset 59 and one padding byte follows. The last array
// ends at 93, which rounds up to 96.
class ImageInfo : public BaseFormatDesc {
 public:
  ~ImageInfo();
  uint32_t hostField0;
  uint32_t formatId;
  uint32_t width;
  uint32_t height;
  uint32_t bitCount;
  uint32_t hostField1;
  uint32_t fileSize;
  uint32_t hostFields2[5];
  int32_t hostField3;
  uint8_t hostBytes4[3];
  int32_t hostField5;
  uint32_t hostField6;
  uint32_t fileTime;
  char* description;
  char* secondText;
  uint32_t hostField7;
  uint8_t hostByte8;
  uint8_t hostBytes9[8];
};

// Adds no fields, so the size check on this class covers ImageInfo as well.
class PHNInfo : public ImageInfo {
 public:
  ~PHNInfo();
};

// The two bytes after the virtual table pointer are followed by two of padding, which puts
// treeDepth at offset 8 and the size at 12.
class ImageSave {
 public:
  ImageSave() : dither(1), grayOutput(0), treeDepth(0) {}
  virtual ~ImageSave() {}
  uint8_t dither;
  uint8_t grayOutput;
  int32_t treeDepth;
};
// The two save types add no data; what tells them apart is their type and virtual table, as both
// are passed to the export as ImageSave pointers.
class OTASave : public ImageSave {};
class WBMSave : public ImageSave {};

}  // namespace glib

struct FormatEntry;
struct ProgressInfo;
extern "C" {
// __cdecl is part of each callback type because the caller clears the stack; a mismatch with the
// module would leave the stack pointer wrong after a call.
typedef FormatEntry*(__cdecl* FormatFactoryFn)(uint32_t id, uint32_t, uint32_t, uint32_t, const char* extensions,
                                               const char* dialogFilter, const char* identifier);
typedef void*(__cdecl* AllocPixelsFn)(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t);
typedef void(__cdecl* FreePixelsFn)(void* pixels);
typedef uint8_t(__cdecl* ProgressFn)(ProgressInfo* info);
typedef void*(__cdecl* MemAllocFn)(uint32_t size);
typedef void(__cdecl* MemFreeFn)(void* block);
typedef void*(__cdecl* MemReallocFn)(void* block, uint32_t size);
}

// ownsItems is padded to four bytes, so items lies at offset 24 and the list takes 28 bytes.
struct PointerList {
  uint32_t hostField0;
  uint32_t count;
  uint32_t capacity;
  uint32_t hostField1;
  uint32_t growBy;
  uint8_t ownsItems;
  void** items;
};

struct ImageDoc {
  uint32_t hostFields0[2];
  uint32_t formatId;
  AllocPixelsFn allocPixels;
  FreePixelsFn freePixels;
  ProgressFn progress;
  uint32_t progressData;
  // The list is embedded, not pointed to: it fills offsets 28 to 55, and a change to PointerList
  // moves each field after it.
  PointerList frames;
  uint32_t hostFields1[2];
  void* memData;
  uint32_t hostField2;
  uint32_t memSize;
  uint32_t hostFields3[2];
  MemAllocFn memAlloc;
  MemFreeFn memFree;
  MemReallocFn memRealloc;
  uint32_t memInitialSize;
  uint32_t memGrowBy;
};

struct FilterInfoRequest {
  FormatFactoryFn factory;
  PointerList* formatList;
  uint32_t version;
};

// No virtual functions, so the record starts with hostFields: 12 bytes, four strings of 24, two
// single bytes with two of padding, and module at 112.
struct FormatEntry {
  ~FormatEntry();
  uint32_t hostFields[3];
  gen::basic_string<char> extensionList;
  gen::basic_string<char> dialogFilter;
  gen::basic_string<char> filterIdentifier;
  gen::basic_string<char> hostText;
  uint8_t hostByte;
  uint8_t filterFlag;
  void* module;
};

struct ProgressInfo {
  uint32_t total;
  int32_t position;
  uint32_t progressData;
  uint8_t flag;
  uint32_t hostFields[3];
  gen::basic_string<char> message;
};

// Anything polymorphic may hang on a frame; an owning frame destroys it with delete.
class FrameAttachment {
 public:
  virtual ~FrameAttachment() {}
};

struct Palette {
  uint8_t entries[256][4];
  uint8_t dither;
  uint8_t grayscale;
  uint8_t alignRows;
  uint8_t skipTransparent;
  int32_t treeDepth;
  int32_t paletteSize;
  ProgressFn progress;
  uint32_t progressData;
};

struct ImageFrame {
  ImageFrame(uint32_t bitCount, uint32_t width, uint32_t height, void* pixels, bool owns);
  ~ImageFrame();  // an owning frame releases its pages and deletes its attachment
  uint32_t bitCount;
  uint32_t width;
  uint32_t height;
  uint8_t ownsPixels;
  void* pixels;
  void* metafile;
  FrameAttachment* attachment;
  // Embedded by value as well: 1044 bytes from offset 28, which puts hostText at 1072. The fields
  // after it bring resolutionX to 1184, a multiple of 8, so the doubles need no padding.
  Palette palette;
  gen::basic_string<char> hostText;
  gen::array<unsigned char> hostBytesA;
  gen::array<unsigned char> hostBytesB;
  uint32_t hostField0;
  uint8_t hostRecord[16];
  uint32_t hostField1;
  int32_t hostField2;
  uint32_t hostFields3[2];
  int32_t hostField4;
  double resolutionX;
  double resolutionY;
};

// These sizes hold for 4-byte pointers, so a 64-bit build stops here. They fix totals, not
// offsets: swapping two fields of equal size would pass unnoticed.
static_assert(sizeof(gen::basic_string<char>) == 24, "gen::basic_string layout");
static_assert(sizeof(ImageDoc) == 104, "ImageDoc layout");
static_assert(sizeof(FormatEntry) == 116, "FormatEntry layout");
static_assert(sizeof(ProgressInfo) == 52, "ProgressInfo layout");
static_assert(sizeof(glib::PHNInfo) == 96, "PHNInfo layout");
static_assert(sizeof(glib::ImageSave) == 12, "ImageSave layout");
static_assert(sizeof(Palette) == 1044, "Palette layout");
static_assert(sizeof(ImageFrame) == 1200, "ImageFrame layout");

// The four exports.
extern "C" {
typedef uint32_t(__cdecl* GetFilterInfoFn)(uint32_t query, FilterInfoRequest* request);
// place is the address of a pointer, so the module can hand back a record it made itself.
typedef uint32_t(__cdecl* GetFileInfoFn)(const char* path, ImageDoc* doc, glib::PHNInfo** place);
typedef uint32_t(__cdecl* LoadImageDataFn)(const char* path, ImageDoc* doc);
typedef uint32_t(__cdecl* SaveImageDataFn)(const char* path, ImageDoc* doc, glib::ImageSave* options);
}

// The first letter lands in the top byte, so RCOK is 0x52434F4B. Each char goes through uint8_t
// first, since a negative char would otherwise spread its sign over the higher bytes.
constexpr uint32_t fourLetters(char a, char b, char c, char d) {
  return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
         uint32_t(uint8_t(d));
}
constexpr uint32_t RCOK = fourLetters('R', 'C', 'O', 'K');
constexpr uint32_t NSUP = fourLetters('N', 'S', 'U', 'P');
constexpr uint32_t USRA = fourLetters('U', 'S', 'R', 'A');
constexpr uint32_t OTA = 0x4F5441;
constexpr uint32_t WBM = 0x57424D;
