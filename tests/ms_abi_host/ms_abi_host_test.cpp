// lorq.dll driven by a host built with the Microsoft C++ ABI, as Windows image applications are
// built: its factory makes the format entries, it deletes information records through their
// virtual destructor, calls find and dynamic_cast on the texts the filter made, saves with
// options it made with new (and classes derived from them), and gives the filter frames and
// attachments of its own. Each step checks results against what the suite expects of every
// build: the bytes a save writes are the bytes the Linux module writes for the same frame.
#include "host_boundary.h"

namespace {

// ---- the module -------------------------------------------------------------------------------

struct Filter {
  // The handle LoadLibraryA answers. The four entry points below are addresses inside this module,
  // so they hold only while it stays loaded.
  void* module;
  GetFilterInfoFn getFilterInfo;
  GetFileInfoFn getFileInfo;
  LoadImageDataFn loadImageData;
  SaveImageDataFn saveImageData;
};
Filter filter;
// Set at the start of runHostSteps, before the first step runs. The path helpers and the step
// selection read it, and it points at the caller's object, which has to outlive the run.
const HostArguments* arguments;

// Answers true only when the module and all four exports were found. The module handle is stored
// even when an export is missing, so the caller can tell a failed load from an incomplete module.
bool openFilter(const char* path) {
  filter.module = LoadLibraryA(path);
  if (filter.module == nullptr) return false;
  // GetProcAddress answers an untyped address, so the cast is the only thing that ties an export
  // to its signature and calling convention. A change to one of the function types in the header
  // shows no error here.
  filter.getFilterInfo = reinterpret_cast<GetFilterInfoFn>(GetProcAddress(filter.module, "GetFilterInfo"));
  filter.getFileInfo = reinterpret_cast<GetFileInfoFn>(GetProcAddress(filter.module, "GetFileInfo"));
  filter.loadImageData = reinterpret_cast<LoadImageDataFn>(GetProcAddress(filter.module, "LoadImageData"));
  filter.saveImageData = reinterpret_cast<SaveImageDataFn>(GetProcAddress(filter.module, "SaveImageData"));
  return filter.getFilterInfo && filter.getFileInfo && filter.loadImageData && filter.saveImageData;
}

// Spells a result code as its four bytes, highest first, so 0x41424344 reads "ABCD". The text
// lives in one static buffer: a second call overwrites the first answer, so a single message can
// hold only one code.
const char* codeName(uint32_t code) {
  static char text[5];
  for (int i = 0; i < 4; ++i) text[i] = char(code >> (24 - 8 * i));
  text[4] = 0;
  return text;
}

// A path in the scratch folder or in the folder of expected bytes (one at a time: the buffer is
// reused).
const char* scratchFile(const char* name) {
  static char path[1024];
  _snprintf(path, sizeof path, "%s%s", arguments->scratchDir, name);
  return path;
}
const char* expectedFile(const char* name) {
  static char path[1024];
  _snprintf(path, sizeof path, "%s%s", arguments->expectedDir, name);
  return path;
}

// ---- bytes and pictures -----------------------------------------------------------------------

class Bytes {
 public:
  Bytes() : data_(nullptr), size_(0), capacity_(0) {}
  ~Bytes() { free(data_); }
  Bytes(const Bytes&) = delete;
  Bytes& operator=(const Bytes&) = delete;
  // Capacity goes 0, 64, 128 and on by doubling; the first realloc gets a null block and so acts
  // as malloc. A growth may move the block, so an address taken from data() before a push must not
  // be used after it.
  void push(uint8_t byte) {
    if (size_ == capacity_) {
      capacity_ = capacity_ ? capacity_ * 2 : 64;
      data_ = static_cast<uint8_t*>(realloc(data_, capacity_));
    }
    data_[size_++] = byte;
  }
  const uint8_t* data() const { return data_; }
  uint32_t size() const { return size_; }

 private:
  uint8_t* data_;
  uint32_t size_;
  uint32_t capacity_;
};

// A picture of dark and light pixels.
struct Picture {
  // A plain record without a destructor: copies share the same dark block, and the step that made
  // the picture frees it once at its end.
  uint32_t width;
  uint32_t height;
  uint8_t* dark;  // width x height, 1 for a dark pixel; malloc'd
  bool at(uint32_t x, uint32_t y) const { return dark[size_t(y) * width + x] != 0; }
};

// Fills the picture from a linear congruential generator, so one seed gives the same pixels on
// each run. Bit 16 is taken because the lowest bits of such a generator repeat after a few steps.
// The extra byte keeps the request above zero for an empty picture.
Picture patternPicture(uint32_t width, uint32_t height, uint32_t seed) {
  Picture picture = {width, height, static_cast<uint8_t*>(malloc(size_t(width) * height + 1))};
  uint32_t state = seed * 2654435761u + 1;
  for (uint32_t i = 0; i < width * height; ++i) {
    state = state * 1103515245u + 12345u;
    picture.dark[i] = uint8_t((state >> 16) & 1);
  }
  return picture;
}

// Squares of cell pixels, with a light one at the top left. With side 200 and cell 3, pixel (3, 0)
// gives 1 + 0 and is dark, (3, 3) gives 2 and is light, and the last column of squares is only two
// pixels wide. The cell must not be zero.
Picture checkerPicture(uint32_t side, uint32_t cell) {
  Picture picture = {side, side, static_cast<uint8_t*>(malloc(size_t(side) * side))};
  for (uint32_t y = 0; y < side; ++y) {
    for (uint32_t x = 0; x < side; ++x) picture.dark[size_t(y) * side + x] = uint8_t((x / cell + y / cell) % 2);
  }
  return picture;
}

// Writes a number in groups of seven bits, highest group first, with bit 7 set on each byte but
// the last. 200 splits into 0x48 and 1 and comes out as 0x81 0x48; 72 fits in the single byte
// 0x48. Five groups are enough for 32 bits.
void pushMultiByte(Bytes& bytes, uint32_t value) {
  uint8_t groups[5];
  int n = 0;
  // The test comes after the body so that zero still gives one group, and thus one byte.
  do {
    groups[n++] = uint8_t(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) bytes.push(uint8_t(groups[--n] | 0x80));
  bytes.push(groups[0]);
}

// The rows of both formats: whole bytes, first pixel in bit 7. A set bit is a light pixel in WBMP
// and a dark one in OTB; the unused low bits of a row's last byte are written as light pixels
// (a save inverts whole bytes of the reduced frame's rows), so set in WBMP and clear in OTB.
void pushRows(Bytes& bytes, const Picture& picture, bool setBitIsDark) {
  for (uint32_t y = 0; y < picture.height; ++y) {
    for (uint32_t x0 = 0; x0 < picture.width; x0 += 8) {
      uint8_t byte = 0;
      for (uint32_t x = x0; x < x0 + 8; ++x) {
        // Columns past the right edge count as light, which is what fills the unused low bits. At
        // width 61 the eighth byte of a row holds five pixels, and its low three bits come out as
        // 0x07 in WBMP and as 0 in OTB.
        const bool dark = x < picture.width && picture.at(x, y);
        if (dark == setBitIsDark) byte = uint8_t(byte | (0x80 >> (x - x0)));
      }
      bytes.push(byte);
    }
  }
}

// Builds the expected file independently of the filter: two zero bytes, both sizes as multi-byte
// numbers, then the rows. Sizes up to 127 give a header of 4 bytes, while 1000 x 1000 takes two
// bytes for each size and gives 6.
void wbmpFile(Bytes& bytes, const Picture& picture) {
  bytes.push(0);
  bytes.push(0);
  pushMultiByte(bytes, picture.width);
  pushMultiByte(bytes, picture.height);
  pushRows(bytes, picture, false);
}

// As a save writes it: 16-bit sizes. shortSizes gives the 8-bit header other programs write.
void otbFile(Bytes& bytes, const Picture& picture, bool shortSizes = false) {
  if (shortSizes) {
    // Each size has to fit in one byte here, since the cast below would cut off anything above
    // 255. 72 x 14 gives the bytes 0, 72, 14, 1.
    const uint32_t header[] = {0x00, picture.width, picture.height, 1};
    for (uint32_t b : header) bytes.push(uint8_t(b));
  } else {
    // Sizes are written high byte first, so a width of 200 becomes 0x00 0xC8. The header is 6
    // bytes for pictures of any size that 16 bits can hold.
    const uint32_t header[] = {
        0x10, picture.width >> 8, picture.width & 0xFF, picture.height >> 8, picture.height & 0xFF, 1};
    for (uint32_t b : header) bytes.push(uint8_t(b));
  }
  pushRows(bytes, picture, true);
}

// The 32-bit pixels of a picture, black and white, in a buffer of the host's heap.
uint32_t* truecolourPixels(const Picture& picture) {
  // The caller frees the block. The 4 spare bytes keep the request above zero for an empty
  // picture.
  uint32_t* pixels = static_cast<uint32_t*>(malloc(size_t(picture.width) * picture.height * 4 + 4));
  for (uint32_t i = 0; i < picture.width * picture.height; ++i) pixels[i] = picture.dark[i] ? 0xFF000000u : 0xFFFFFFFFu;
  return pixels;
}

// ---- host callbacks ---------------------------------------------------------------------------

struct CallbackLog {
  // Totals since the program started or since memoryCallbacks last cleared them. Other steps
  // therefore compare against a value taken beforehand, or compare allocations with releases.
  uint32_t pixelAllocations, pixelReleases;
  uint32_t memAllocations, memReallocations, memReleases;
  uint32_t firstMemRequest;
};
CallbackLog callbacks;

extern "C" void* __cdecl hostAllocPixels(uint32_t width, uint32_t height, uint32_t bitsPerPixel, uint32_t) {
  ++callbacks.pixelAllocations;
  // The bits are rounded up to whole bytes once for the entire buffer, not for each row. 37 x 11
  // at 32 bits gives 1628 bytes.
  const size_t bytes = (size_t(width) * height * bitsPerPixel + 7) / 8;
  return malloc(bytes ? bytes : 1);
}
extern "C" void __cdecl hostFreePixels(void* pixels) {
  // A null pointer is not counted, so that releases can be compared with allocations one to one.
  if (pixels != nullptr) ++callbacks.pixelReleases;
  free(pixels);
}
extern "C" void* __cdecl hostMemAlloc(uint32_t size) {
  // Only the first request after the log was cleared is kept, because that is the one that shows
  // which initial size the filter chose.
  if (callbacks.memAllocations++ == 0) callbacks.firstMemRequest = size;
  return malloc(size ? size : 1);
}
extern "C" void* __cdecl hostMemRealloc(void* block, uint32_t size) {
  ++callbacks.memReallocations;
  return realloc(block, size ? size : 1);
}
extern "C" void __cdecl hostMemFree(void* block) {
  // A null block is passed on but not counted: a document whose save handed back nothing still
  // comes through here when it is destroyed.
  if (block != nullptr) ++callbacks.memReleases;
  free(block);
}

// ---- calls through the virtual tables of the filter's objects ---------------------------------

uint32_t compareCalls;
// The compare function handed to find: 0 means equal, as with strcmp. The filter's code calls it
// back, so the calling convention and the order of the arguments are part of what is tested, and
// the counter proves that the call arrived.
extern "C" int __cdecl sameCharacter(const char* element, const char* value) {
  ++compareCalls;
  return *element == *value ? 0 : 1;
}
extern "C" int __cdecl sameByte(const unsigned char* element, const unsigned char* value) {
  ++compareCalls;
  return *element == *value ? 0 : 1;
}

// Through a base pointer, never inlined: the call goes through the object's own table.
__attribute__((noinline)) int32_t findCharacter(const gen::array<char>* text, char wanted) {
  return text->find(&wanted, &sameCharacter);
}
__attribute__((noinline)) int32_t findByte(const gen::array<unsigned char>* bytes, unsigned char wanted) {
  return bytes->find(&wanted, &sameByte);
}
// Applied to a dereferenced polymorphic object, typeid reads the type record through the object's
// own table. For objects the filter made, the name therefore comes from the filter's module and
// not from the static type here.
__attribute__((noinline)) const char* rawTypeName(const gen::base_array* object) { return typeid(*object).raw_name(); }
__attribute__((noinline)) const char* rawTypeName(const glib::BaseFormatDesc* object) {
  return typeid(*object).raw_name();
}
__attribute__((noinline)) const char* readableTypeName(const glib::BaseFormatDesc* object) {
  return typeid(*object).name();
}
// Destroys in place (the deleting destructor with flags 0), the memory left to the caller.
__attribute__((noinline)) void destroyInPlace(glib::BaseFormatDesc* object) { object->~BaseFormatDesc(); }

// The filter's text as a host sees it: its run-time type, and find answering as it should.
void expectFilterString(const char* what, const gen::basic_string<char>& text, const char* want, char present,
                        int32_t presentAt) {
  // Compares the text first, so that a wrong position reported further down can be told from a
  // wrong string.
  EXPECT(text.c_str() != nullptr && strcmp(text.c_str(), want) == 0, "%s: \"%s\", expected \"%s\"", what,
         text.c_str() ? text.c_str() : "(none)", want);
  const gen::base_array* base = &text;
  // The Microsoft decorated name, in which D stands for char. The byte arrays checked in loads
  // carry an E for unsigned char in the same place.
  EXPECT(strcmp(rawTypeName(base), ".?AV?$basic_string@D@gen@@") == 0, "%s: typeid %s", what, rawTypeName(base));
  EXPECT(dynamic_cast<const gen::basic_string<char>*>(base) == &text, "%s: dynamic_cast to its own type", what);
  // The casts go from the common base to the exact class, to the class between them, and to a
  // sibling instance of the template. The last has to give null, which shows that the type records
  // are really consulted.
  EXPECT(dynamic_cast<const gen::array<char>*>(base) == &text, "%s: dynamic_cast to gen::array<char>", what);
  EXPECT(dynamic_cast<const gen::array<unsigned char>*>(base) == nullptr, "%s: dynamic_cast to another array", what);
  // Reset here so that the count below belongs to this text alone. A failed position check also
  // calls find again for its message, so only zero or more than zero has a meaning, not the exact
  // number.
  compareCalls = 0;
  EXPECT(findCharacter(&text, present) == presentAt, "%s: find('%c') answers %d, expected %d", what, present,
         findCharacter(&text, present), presentAt);
  // An empty text has no element to compare, so zero calls are accepted there.
  EXPECT(compareCalls > 0 || text.count == 0, "%s: find called no compare", what);
  // The texts passed in must not contain '#', as this check takes it for a character that is
  // absent.
  EXPECT(findCharacter(&text, '#') == -1, "%s: find of a missing character", what);
}

// ---- documents --------------------------------------------------------------------------------

// A host document with its callbacks; it owns its frames and a handed-back memory block. A loading
// document also releases the pixel buffers that its loaded frames do not own (the host's, from
// allocPixels); a saving one leaves the pixels it gave its frames to whoever made them.
class Document {
 public:
  Document(uint32_t formatId, bool loading) : loading_(loading) {
    // Clearing the whole record makes the pointers null and the counts zero, so a step sets only
    // what it needs. A document that got no progress function or memory callbacks thus hands the
    // filter null for them.
    memset(&doc, 0, sizeof doc);
    doc.formatId = formatId;
    doc.allocPixels = &hostAllocPixels;
    doc.freePixels = &hostFreePixels;
    doc.frames.growBy = 1;
    doc.frames.ownsItems = 1;
  }
  ~Document() {
    for (uint32_t i = 0; i < doc.frames.count; ++i) {
      // The pixels are released before the frame, because both the pointer and the ownership flag
      // are read from the frame itself.
      ImageFrame* frame = static_cast<ImageFrame*>(doc.frames.items[i]);
      if (loading_ && !frame->ownsPixels) hostFreePixels(frame->pixels);
      delete frame;
    }
    free(doc.frames.items);
    // At most one of the two flags is set, and neither is set after setInput, so input bytes are
    // left to the Bytes object that owns them. The block has to go back to the allocator it came
    // from: the host's callbacks, or the C heap when there were none.
    if (outputIsHosts_) hostMemFree(doc.memData);
    if (outputIsCHeap_) free(doc.memData);
  }
  Document(const Document&) = delete;
  Document& operator=(const Document&) = delete;

  void setInput(const Bytes& bytes) {
    // The document only borrows these bytes. The Bytes object must outlive the calls into the
    // filter and must not grow meanwhile, as a push could move the block.
    doc.memData = const_cast<uint8_t*>(bytes.data());
    doc.memSize = bytes.size();
  }
  void setOutput(bool hostCallbacks, uint32_t initialSize = 0, uint32_t growBy = 0) {
    // A value other than zero to begin with, so that the size read after a call is one the filter
    // set. The check for unsupported options relies on this when it expects 0.
    doc.memSize = 1;
    doc.memAlloc = hostCallbacks ? &hostMemAlloc : nullptr;
    doc.memFree = hostCallbacks ? &hostMemFree : nullptr;
    doc.memRealloc = hostCallbacks ? &hostMemRealloc : nullptr;
    doc.memInitialSize = initialSize;
    doc.memGrowBy = growBy;
    // Remembers who releases the output. These flags have to match the callbacks set above, or the
    // destructor would give the block to the wrong release function.
    outputIsHosts_ = hostCallbacks;
    outputIsCHeap_ = !hostCallbacks;
  }
  // Takes ownership of the frame, which the destructor deletes. The list grows by exactly one
  // slot, and the capacity is kept equal to the count so that the filter sees no spare room.
  void addFrame(ImageFrame* frame) {
    doc.frames.items = static_cast<void**>(realloc(doc.frames.items, (doc.frames.count + 1) * sizeof(void*)));
    doc.frames.items[doc.frames.count++] = frame;
    doc.frames.capacity = doc.frames.count;
  }
  ImageFrame* frame(uint32_t i) {
    // Answers null past the end, so a step can report a load that produced no frame and go on.
    return i < doc.frames.count ? static_cast<ImageFrame*>(doc.frames.items[i]) : nullptr;
  }

  ImageDoc doc;

 private:
  bool loading_;
  bool outputIsHosts_ = false;
  bool outputIsCHeap_ = false;
};

// A document holding one frame of the picture: 32-bit black and white pixels of the host's heap
// (the frame does not own them), or, with ownedPages, committed pages that the frame owns.
struct SaveDocument {
  SaveDocument(const Picture& picture, bool ownedPages = false)
      : document(0, false), pixels(truecolourPixels(picture)) {
    // Without ownedPages the frame points straight at the host's pixels. With it the frame gets a
    // copy, so the block in pixels belongs to this object either way and is freed by its
    // destructor.
    void* framePixels = pixels;
    if (ownedPages) {
      framePixels =
          VirtualAlloc(nullptr, size_t(picture.width) * picture.height * 4, kMemCommit | kMemReserve, kPageReadWrite);
      memcpy(framePixels, pixels, size_t(picture.width) * picture.height * 4);
    }
    document.addFrame(new ImageFrame(32, picture.width, picture.height, framePixels, ownedPages));
  }
  ~SaveDocument() { free(pixels); }
  Document document;
  uint32_t* pixels;
};

// Sets the output anew and passes an empty path, which together ask for a save to memory. Since a
// save changes the frame it is given, callers make a new SaveDocument for each one.
uint32_t saveToMemory(SaveDocument& save, glib::ImageSave* options, bool hostCallbacks = true) {
  save.document.setOutput(hostCallbacks);
  return filter.saveImageData("", &save.document.doc, options);
}

void expectMemoryOutput(const char* what, Document& document, const Bytes& want) {
  sameBytes(what, static_cast<const uint8_t*>(document.doc.memData), document.doc.memSize, want.data(), want.size());
}

void expectFileOutput(const char* what, const char* path, const Bytes& want) {
  // Reads the file back after the save returned. If it is missing, that is reported once and the
  // comparison is skipped; free accepts the null pointer that is left.
  FileBytes file = readWholeFile(path);
  EXPECT(file.bytes != nullptr, "%s: %s was not written", what, path);
  if (file.bytes != nullptr) sameBytes(what, file.bytes, file.size, want.data(), want.size());
  free(file.bytes);
}

// ---- steps ------------------------------------------------------------------------------------

// The host's factory: its own records and its own strings.
extern "C" FormatEntry* __cdecl makeFormatEntry(uint32_t id, uint32_t, uint32_t, uint32_t, const char* extensions,
                                                const char* dialogFilter, const char* identifier) {
  // Runs inside GetFilterInfo, once for each format. The entry is made by the host's new and its
  // strings are filled by the host's assign, so the host can later delete it like any object of
  // its own.
  FormatEntry* entry = new FormatEntry();
  entry->hostFields[0] = id;
  entry->extensionList.assign(extensions);
  entry->dialogFilter.assign(dialogFilter);
  entry->filterIdentifier.assign(identifier);
  entry->hostText.assign("");
  return entry;
}

void registration() {
  PointerList list = {};
  // Room for four entries is made beforehand, so the two that are expected fit without the list
  // having to grow. The count starts at 0 and is raised during the call.
  list.capacity = 4;
  list.growBy = 4;
  list.ownsItems = 1;
  list.items = static_cast<void**>(malloc(4 * sizeof(void*)));
  // The version goes in as 0, so the number checked below must have been written by the filter.
  FilterInfoRequest request = {&makeFormatEntry, &list, 0};
  EXPECT(filter.getFilterInfo(0, &request) == RCOK, "GetFilterInfo failed");
  EXPECT(request.version == 0x0702, "version %x", request.version);
  EXPECT(list.count == 2, "%u entries", list.count);
  struct Want {
    uint32_t id;
    const char* extensions;
    const char* dialogFilter;
  } const wants[] = {{WBM, "wbmp\nwbm", "|WBMP - Wireless Mono Bitmap|*.wbmp;*.wbm"},
                     {OTA, "otb\ngsm", "|OTB - Nokia Logo Bitmap|*.otb;*.gsm"}};
  // The second condition keeps the index inside the table of expectations if more than two entries
  // come back. The loop that deletes them has no such limit, so surplus entries are released too.
  for (uint32_t i = 0; i < list.count && i < 2; ++i) {
    const FormatEntry* entry = static_cast<const FormatEntry*>(list.items[i]);
    EXPECT(entry->hostFields[0] == wants[i].id, "entry %u: id %x", i, entry->hostFields[0]);
    EXPECT(strcmp(entry->extensionList.c_str(), wants[i].extensions) == 0, "entry %u: extensions", i);
    EXPECT(strcmp(entry->dialogFilter.c_str(), wants[i].dialogFilter) == 0, "entry %u: dialog filter %s", i,
           entry->dialogFilter.c_str());
    EXPECT(strcmp(entry->filterIdentifier.c_str(), "lorq") == 0, "entry %u: identifier", i);
    EXPECT(entry->filterFlag == 1, "entry %u: filter flag %u", i, entry->filterFlag);
  }
  for (uint32_t i = 0; i < list.count; ++i) delete static_cast<FormatEntry*>(list.items[i]);
  free(list.items);
}

struct InfoCase {
  const char* name;
  uint32_t formatId;
  bool fromFile;
  bool destroyInPlace;  // release the record in two steps: destructor, then operator delete
};

// Asks for the record of the same small picture in both formats, from disk and from memory, and
// then releases it in the host's code. Each file is 130 bytes: a header of 4 and 14 rows of 9.
void information() {
  Picture picture = patternPicture(72, 14, 5);
  Bytes otb, wbmp;
  otbFile(otb, picture, true);
  wbmpFile(wbmp, picture);
  writeWholeFile(scratchFile("logo.otb"), otb.data(), otb.size());
  writeWholeFile(scratchFile("logo.wbmp"), wbmp.data(), wbmp.size());
  const InfoCase cases[] = {{"OTB from a file", OTA, true, false},
                            {"OTB from memory", OTA, false, false},
                            {"WBMP from a file", WBM, true, true},
                            {"WBMP from memory", WBM, false, false}};
  for (const InfoCase& c : cases) {
    const bool isOtb = c.formatId == OTA;
    Document document(c.formatId, true);
    if (!c.fromFile) document.setInput(isOtb ? otb : wbmp);
    // Starts as null so that a call which fails without storing a record can be recognised and the
    // case left early.
    glib::PHNInfo* info = nullptr;
    const char* path = c.fromFile ? scratchFile(isOtb ? "logo.otb" : "logo.wbmp") : "";
    const uint32_t result = filter.getFileInfo(path, &document.doc, &info);
    EXPECT(result == RCOK && info != nullptr, "%s: %s", c.name, codeName(result));
    if (info == nullptr) continue;
    EXPECT(info->formatId == c.formatId && info->width == 72 && info->height == 14 && info->bitCount == 1,
           "%s: format %x, %u x %u, %u bits", c.name, info->formatId, info->width, info->height, info->bitCount);
    EXPECT(info->fileSize == (isOtb ? otb.size() : wbmp.size()), "%s: file size %u", c.name, info->fileSize);
    // Only a file on disk has a time, so the field must be zero for input from memory and not zero
    // otherwise.
    EXPECT((info->fileTime != 0) == c.fromFile, "%s: file time %u", c.name, info->fileTime);
    const char* description = isOtb ? "Nokia Logo Bitmap" : "Wireless Mono Bitmap";
    EXPECT(info->description && strcmp(info->description, description) == 0, "%s: description", c.name);

    // The record as the host's own code sees it, then released through its virtual destructor.
    glib::BaseFormatDesc* record = info;
    EXPECT(strcmp(rawTypeName(record), ".?AVPHNInfo@glib@@") == 0, "%s: typeid %s", c.name, rawTypeName(record));
    EXPECT(dynamic_cast<glib::PHNInfo*>(record) == info, "%s: dynamic_cast to glib::PHNInfo", c.name);
    EXPECT(dynamic_cast<glib::ImageInfo*>(record) == info, "%s: dynamic_cast to glib::ImageInfo", c.name);
    EXPECT(dynamic_cast<glib::ImageSave*>(record) == nullptr, "%s: dynamic_cast to an unrelated class", c.name);
    EXPECT(strcmp(readableTypeName(record), "class glib::PHNInfo") == 0, "%s: typeid name %s", c.name,
           readableTypeName(record));
    // A plain delete leaves both destruction and release to the deleting destructor in the
    // record's table. The other route only destroys there and frees the memory with the host's
    // operator, which works only if both sides use one heap.
    if (c.destroyInPlace) {
      destroyInPlace(record);
      ::operator delete(record);  // the host's delete: the same heap as the filter's
    } else {
      delete record;
    }
    EXPECT(heapIsValid(), "%s: the heap after delete", c.name);
  }
  free(picture.dark);
}

// Loads a picture whose width is no multiple of 8, so the last byte of each row has only five real
// pixels. A loader that took in the padding or misplaced a row would give wrong pixels.
void loads() {
  Picture picture = patternPicture(37, 11, 9);
  Bytes otb, wbmp;
  otbFile(otb, picture, true);
  wbmpFile(wbmp, picture);
  writeWholeFile(scratchFile("load.otb"), otb.data(), otb.size());
  writeWholeFile(scratchFile("load.wbmp"), wbmp.data(), wbmp.size());
  const InfoCase cases[] = {{"OTB from a file", OTA, true, false},
                            {"OTB from memory", OTA, false, false},
                            {"WBMP from a file", WBM, true, false},
                            {"WBMP from memory", WBM, false, false}};
  for (const InfoCase& c : cases) {
    const bool isOtb = c.formatId == OTA;
    const uint32_t pixelsBefore = callbacks.pixelAllocations;
    {
      // The inner block ends before the release counts are checked, because it is the destructor
      // of this document that gives the pixel buffer back.
      Document document(c.formatId, true);
      if (!c.fromFile) document.setInput(isOtb ? otb : wbmp);
      const char* path = c.fromFile ? scratchFile(isOtb ? "load.otb" : "load.wbmp") : "";
      const uint32_t result = filter.loadImageData(path, &document.doc);
      EXPECT(result == RCOK && document.doc.frames.count == 1, "%s: %s, %u frames", c.name, codeName(result),
             document.doc.frames.count);
      ImageFrame* frame = document.frame(0);
      if (frame == nullptr) continue;
      EXPECT(frame->bitCount == 32 && frame->width == 37 && frame->height == 11 && frame->ownsPixels == 0,
             "%s: %u bits, %u x %u, owns %u", c.name, frame->bitCount, frame->width, frame->height, frame->ownsPixels);
      const uint32_t* pixels = static_cast<const uint32_t*>(frame->pixels);
      uint32_t wrong = 0;
      for (uint32_t i = 0; i < 37 * 11; ++i) {
        // Dark pixels are opaque black in both formats. Light ones are white for WBMP and green
        // for OTB.
        const uint32_t want = picture.dark[i] ? 0xFF000000u : (isOtb ? 0xFF66CC66u : 0xFFFFFFFFu);
        if (pixels[i] != want) ++wrong;
      }
      EXPECT(wrong == 0, "%s: %u pixels differ", c.name, wrong);

      // The frame's containers were made by the filter: the host's find and dynamic_cast on them.
      expectFilterString("the loaded frame's text", frame->hostText, "", '#', -1);
      const gen::base_array* bytes = &frame->hostBytesA;
      EXPECT(strcmp(rawTypeName(bytes), ".?AV?$array@E@gen@@") == 0, "%s: byte array typeid %s", c.name,
             rawTypeName(bytes));
      EXPECT(dynamic_cast<const gen::array<unsigned char>*>(bytes) == &frame->hostBytesA, "%s: byte array cast",
             c.name);
      EXPECT(findByte(&frame->hostBytesB, 0) == -1, "%s: find in an empty byte array", c.name);
    }
    EXPECT(callbacks.pixelAllocations == pixelsBefore + 1, "%s: one pixel buffer", c.name);
    // Compares the totals rather than the change in this case, so a buffer leaked by an earlier
    // case shows up here as well.
    EXPECT(callbacks.pixelReleases == callbacks.pixelAllocations, "%s: every pixel buffer released", c.name);
    EXPECT(heapIsValid(), "%s: the heap after the frame went", c.name);
  }
  free(picture.dark);
}

// Options a host derives from the filter's classes: a class of its own over WBMSave, and OTASave
// as the second base of a class, where the ImageSave part does not start the object.
class DialogWbmpSave : public glib::WBMSave {
 public:
  ~DialogWbmpSave() {}
  // A field after the base part makes the object larger than WBMSave, and its destructor is the
  // host's. The filter should still find the WBMSave inside it through the type record.
  uint32_t dialogId = 7;
};
class Preferences {
 public:
  virtual ~Preferences() {}
  // Together with the table pointer these fields take 16 bytes, which moves the OTASave part of
  // RememberedOtbSave away from the start of the object.
  uint32_t remembered[3] = {1, 2, 3};
};
class RememberedOtbSave : public Preferences, public glib::OTASave {};
// WBMSave as a virtual base, placed after the class's own fields: found through the virtual base
// table.
class SharedWbmpSave : public virtual glib::WBMSave {
 public:
  uint32_t shared = 5;
};
// Shares only the ImageSave base with the supported options. It is valid to pass, but fits neither
// format, so a save has to refuse it.
class OtherSave : public glib::ImageSave {};

struct SaveCase {
  const char* name;
  // Points at the ImageSave part, which need not be the start of the object. Deleting through it
  // relies on the virtual destructor to find the whole object again.
  glib::ImageSave* options;
  bool isOtb;
};

// Saves each picture with each kind of options to three targets: host callbacks, the C heap and a
// file. Width 8 fills its bytes exactly, 61 leaves three padding bits, and 200 needs a two-byte
// size in the WBMP header.
void saves() {
  Picture pictures[] = {patternPicture(8, 2, 1), patternPicture(61, 23, 3), checkerPicture(200, 3)};
  DialogWbmpSave* dialog = new DialogWbmpSave();
  RememberedOtbSave* remembered = new RememberedOtbSave();
  SaveCase cases[] = {{"new glib::WBMSave", new glib::WBMSave(), false},
                      {"new glib::OTASave", new glib::OTASave(), true},
                      {"a host class derived from WBMSave", dialog, false},
                      {"OTASave as a second base", static_cast<glib::OTASave*>(remembered), true},
                      {"WBMSave as a virtual base", new SharedWbmpSave(), false}};
  // Makes sure the case tests what it is meant to: if both addresses were equal, no pointer
  // adjustment would be involved.
  EXPECT(static_cast<void*>(cases[3].options) != static_cast<void*>(remembered), "the second base has an offset");
  // New options have dithering on. It is switched off so that black and white pixels can be
  // compared with bytes built directly from the picture.
  for (SaveCase& c : cases) c.options->dither = 0;
  for (const Picture& picture : pictures) {
    for (const SaveCase& c : cases) {
      Bytes want;
      if (c.isOtb)
        otbFile(want, picture);
      else
        wbmpFile(want, picture);
      const bool memoryKinds[] = {true, false};  // the host's callbacks, the C heap
      for (bool hostCallbacks : memoryKinds) {
        // A new document for each save, since the save replaces the frame's 32-bit pixels with
        // reduced ones. A second save of the same frame would no longer start from the original.
        SaveDocument save(picture);
        const uint32_t result = saveToMemory(save, c.options, hostCallbacks);
        EXPECT(result == RCOK, "%s, %u x %u to memory: %s", c.name, picture.width, picture.height, codeName(result));
        expectMemoryOutput(c.name, save.document, want);
      }
      SaveDocument save(picture);
      const char* path = scratchFile(c.isOtb ? "save.otb" : "save.wbmp");
      const uint32_t result = filter.saveImageData(path, &save.document.doc, c.options);
      EXPECT(result == RCOK, "%s, %u x %u to a file: %s", c.name, picture.width, picture.height, codeName(result));
      expectFileOutput(c.name, path, want);
      ImageFrame* frame = save.document.frame(0);
      EXPECT(frame->bitCount == 8 && frame->ownsPixels == 1, "%s: the frame is reduced onto pages of its own", c.name);
    }
  }
  OtherSave other;
  SaveDocument save(pictures[0]);
  // The refusal is checked in two ways: by the result code, and by the size, which setOutput had
  // set to 1 and the filter must have put back to 0.
  EXPECT(saveToMemory(save, &other) == NSUP, "options of another class are not supported");
  EXPECT(save.document.doc.memSize == 0, "nothing written for options of another class");
  // The options were shared by all the saves above, so they go only now. The heap check after this
  // covers their destruction as well.
  for (SaveCase& c : cases) delete c.options;
  for (Picture& picture : pictures) free(picture.dark);
  EXPECT(heapIsValid(), "the heap after the saves");
}

// A gray ramp, dithered by the reduction: the bytes are the files every build writes
// (tests/boundary/expected, checked by the boundary suite on Linux too). Pixel (x, y) is the gray
// min(255, 4x + y).
void ditheredSaves() {
  const uint32_t width = 64, height = 48;
  uint32_t* ramp = static_cast<uint32_t*>(malloc(width * height * 4));
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // The gray is capped where the sum passes 255: pixel (63, 47) would be 299 and becomes 255,
      // while (10, 5) stays 45.
      const uint32_t gray = 4 * x + y < 255 ? 4 * x + y : 255;
      ramp[y * width + x] = 0xFF000000u | gray << 16 | gray << 8 | gray;
    }
  }
  struct Case {
    const char* file;
    glib::ImageSave* options;  // dithering on, as new options have it
  } const cases[] = {{"gray-ramp-64x48-dithered.wbmp", new glib::WBMSave()},
                     {"gray-ramp-64x48-dithered.otb", new RememberedOtbSave()}};
  for (const Case& c : cases) {
    // The path is in a static buffer, so it is built again for the message below instead of being
    // kept.
    FileBytes want = readWholeFile(expectedFile(c.file));
    EXPECT(want.bytes != nullptr, "%s cannot be read", expectedFile(c.file));
    Document document(0, false);
    // Both cases read the same ramp, so the frame must not own it, and a saving document leaves it
    // alone. It is freed after the loop.
    document.addFrame(new ImageFrame(32, width, height, ramp, false));
    document.setOutput(false);
    const uint32_t result = filter.saveImageData("", &document.doc, c.options);
    EXPECT(result == RCOK, "%s: %s", c.file, codeName(result));
    if (want.bytes != nullptr) {
      sameBytes(c.file, static_cast<const uint8_t*>(document.doc.memData), document.doc.memSize, want.bytes, want.size);
    }
    free(want.bytes);
    delete c.options;
  }
  free(ramp);
}

// An attachment of the host's, counting its destruction.
class CountingAttachment : public FrameAttachment {
 public:
  // The counter belongs to the step and has to outlive the attachment, which writes to it on
  // destruction.
  explicit CountingAttachment(uint32_t* destroyed) : destroyed_(destroyed) {}
  ~CountingAttachment() { ++*destroyed_; }

 private:
  uint32_t* destroyed_;
};

void attachments() {
  Picture picture = patternPicture(30, 10, 4);
  Bytes want;
  wbmpFile(want, picture);
  uint32_t destroyed = 0;
  {
    // The frame owns its pages here, so the reduction has to deal with both the old pixels and the
    // attachment.
    SaveDocument save(picture, true);
    // Ownership passes to the frame. From here on the host does not delete the attachment itself.
    save.document.frame(0)->attachment = new CountingAttachment(&destroyed);
    glib::WBMSave* options = new glib::WBMSave();
    options->dither = 0;
    // Taken right before the save, so the difference of one covers only what was deleted during
    // the call. The options are deleted after the check for the same reason.
    const uint32_t deletesBefore = hostAllocations.deletes;
    const uint32_t result = saveToMemory(save, options);
    EXPECT(result == RCOK, "save of a frame with an attachment: %s", codeName(result));
    expectMemoryOutput("save of a frame with an attachment", save.document, want);
    EXPECT(destroyed == 1, "the reduction destroyed the attachment %u times", destroyed);
    EXPECT(hostAllocations.deletes == deletesBefore + 1, "the attachment went back through the host's delete");
    EXPECT(save.document.frame(0)->attachment == nullptr, "the reduced frame has no attachment");
    delete options;
  }
  // Checked again once the document and its frame are gone, because a pointer left behind in the
  // frame would lead to a second destruction.
  EXPECT(destroyed == 1, "destroyed once in all");
  free(picture.dark);
  EXPECT(heapIsValid(), "the heap after the attachment went");
}

// ---- progress ---------------------------------------------------------------------------------

struct Report {
  // A copy of what one progress call was given. The text is copied into the record, so the checks
  // after the save do not depend on the filter's message object.
  uint32_t total;
  int32_t position;
  uint32_t progressData;
  uint8_t flag;
  char message[24];
  int32_t firstDot;  // find('.') on the message through its table
};
Report reports[256];
uint32_t reportCount;
uint32_t stopAtReport;  // 1-based; 0 never stops

extern "C" uint8_t __cdecl hostProgress(ProgressInfo* info) {
  // Reports beyond the table are counted but not stored, so the step can still notice that there
  // were too many.
  if (reportCount < 256) {
    Report& report = reports[reportCount];
    report.total = info->total;
    report.position = info->position;
    report.progressData = info->progressData;
    report.flag = info->flag;
    // msvcrt's _snprintf writes no terminator when the text is cut off. With one byte less than
    // the buffer as the limit, the last byte keeps the zero it has from static storage.
    _snprintf(report.message, sizeof report.message - 1, "%s", info->message.c_str() ? info->message.c_str() : "");
    report.firstDot = findCharacter(&info->message, '.');
  }
  ++reportCount;
  if (reportCount == 1) expectFilterString("the progress message", info->message, "preparing...", '.', 9);
  // 0 asks the filter to stop and 1 to go on. Only the report with the chosen number answers 0, so
  // later ones are accepted again.
  return stopAtReport != 0 && reportCount == stopAtReport ? 0 : 1;
}

void progress() {
  const uint32_t side = 1000;
  Picture picture = checkerPicture(side, 10);
  glib::WBMSave* options = new glib::WBMSave();
  options->dither = 0;
  {
    SaveDocument save(picture);
    save.document.doc.progress = &hostProgress;
    save.document.doc.progressData = 0x1234;
    reportCount = 0;
    stopAtReport = 0;
    const uint32_t result = saveToMemory(save, options);
    EXPECT(result == RCOK, "save with progress: %s", codeName(result));
    Bytes want;
    wbmpFile(want, picture);
    expectMemoryOutput("save with progress", save.document, want);
    // One opening report and nine for saving make ten, so the lower bound demands at least two
    // from the reduction. The upper bound keeps all of them inside the table.
    EXPECT(reportCount >= 12 && reportCount < 256, "%u reports", reportCount);
    EXPECT(reports[0].total == side && reports[0].position == -1 && reports[0].progressData == 0x1234 &&
               reports[0].flag == 1 && strcmp(reports[0].message, "preparing...") == 0,
           "first report %u %d %x %u %s", reports[0].total, reports[0].position, reports[0].progressData,
           reports[0].flag, reports[0].message);
    // Skips the reduction's reports, whose number is not fixed, to find where the saving reports
    // begin.
    uint32_t i = 1;
    while (i < reportCount && strcmp(reports[i].message, "Quantize...") == 0) {
      EXPECT(reports[i].firstDot == 8, "the reduction's message: find('.') = %d", reports[i].firstDot);
      ++i;
    }
    // Saving reports come every 125 rows, an eighth of the height, and give the row number plus
    // one: row 0 as 1, row 125 as 126. The closing -2 makes nine.
    const int32_t savingWanted[] = {1, 126, 251, 376, 501, 626, 751, 876, -2};
    EXPECT(reportCount - i == 9, "%u saving reports", reportCount - i);
    for (uint32_t k = 0; k < 9 && i + k < reportCount; ++k) {
      const Report& report = reports[i + k];
      EXPECT(report.position == savingWanted[k] && strcmp(report.message, "saving...") == 0 && report.firstDot == 6,
             "saving report %u: %d %s find %d", k, report.position, report.message, report.firstDot);
    }
  }
  {
    // Answering 0 stops the save: rows 0 to 124 of a one-bit frame are written, then the end
    // report follows.
    const uint32_t stride = (side + 31) / 32 * 4;
    uint8_t* rows = static_cast<uint8_t*>(malloc(size_t(stride) * side));
    memset(rows, 0x96, size_t(stride) * side);
    Document document(0, false);
    // A one-bit frame needs no reduction, so no "Quantize..." reports come between the opening one
    // and the first row. That makes the number of the report to stop at predictable.
    ImageFrame* frame = new ImageFrame(1, side, side, rows, false);
    const uint8_t black[4] = {0, 0, 0, 255}, white[4] = {255, 255, 255, 255};
    memcpy(frame->palette.entries[0], black, 4);
    // With entry 1 as white, a set bit already means light, as in WBMP, so the row bytes reach the
    // output unchanged. The check for 0x96 at the end depends on it.
    memcpy(frame->palette.entries[1], white, 4);
    document.addFrame(frame);
    document.doc.progress = &hostProgress;
    document.setOutput(true);
    reportCount = 0;
    stopAtReport = 3;  // -1, row 0, row 125
    const uint32_t result = filter.saveImageData("", &document.doc, options);
    EXPECT(result == USRA, "a stopped save: %s", codeName(result));
    EXPECT(reportCount == 4 && reports[0].position == -1 && reports[1].position == 1 && reports[2].position == 126 &&
               reports[3].position == -2,
           "stopped reports: %u, %d %d %d %d", reportCount, reports[0].position, reports[1].position,
           reports[2].position, reports[3].position);
    // A header of 6 bytes and 125 rows of 125 bytes, 15631 in all. The padding of the rows must
    // not be part of it.
    EXPECT(document.doc.memSize == 6 + 125 * 125, "a stopped save wrote %u bytes", document.doc.memSize);
    const uint8_t* written = static_cast<const uint8_t*>(document.doc.memData);
    EXPECT(written != nullptr && written[document.doc.memSize - 1] == 0x96, "the last row written is the frame's");
    // The document still exists at this point, but its frame does not own the rows and a saving
    // document does not release them.
    free(rows);
  }
  delete options;
  free(picture.dark);
  EXPECT(heapIsValid(), "the heap after the progress reports");
}

// ---- memory callbacks -------------------------------------------------------------------------

void memoryCallbacks() {
  Picture picture = patternPicture(40, 30, 7);
  Bytes want;
  otbFile(want, picture);
  glib::OTASave* options = new glib::OTASave();
  options->dither = 0;
  struct Sizes {
    uint32_t initial, growBy, firstRequest;
    // The output is 156 bytes: a header of 6 and 30 rows of 5. With sizes of 0 the first block
    // asked for is 65535 bytes and is large enough; one of 16 bytes is not, so the filter has to
    // call the realloc callback.
    bool grows;
  } const sizes[] = {{0, 0, 65535, false}, {16, 8, 16, true}};
  for (const Sizes& s : sizes) {
    // Cleared for each case so that the counts are absolute and the first request is recorded
    // anew.
    memset(&callbacks, 0, sizeof callbacks);
    {
      SaveDocument save(picture);
      save.document.setOutput(true, s.initial, s.growBy);
      const uint32_t result = filter.saveImageData("", &save.document.doc, options);
      EXPECT(result == RCOK, "memory save (%u, %u): %s", s.initial, s.growBy, codeName(result));
      expectMemoryOutput("memory save through the host's callbacks", save.document, want);
      EXPECT(callbacks.memAllocations == 1 && callbacks.firstMemRequest == s.firstRequest,
             "first block of %u bytes, %u allocations", callbacks.firstMemRequest, callbacks.memAllocations);
      EXPECT((callbacks.memReallocations > 0) == s.grows, "%u growths", callbacks.memReallocations);
      // Checked while the document is alive: the filter must not release a block it hands back.
      // The single release expected after the block is the one made by the document's destructor.
      EXPECT(callbacks.memReleases == 0, "the handed-back block is the host's");
    }
    EXPECT(callbacks.memReleases == 1, "the host released the block");
  }
  delete options;
  free(picture.dark);
  EXPECT(heapIsValid(), "the heap after the memory saves");
}

struct Step {
  const char* name;
  void (*run)();
};
// The names are what the command line can ask for. Steps run in the order of this table, whatever
// order they were asked for in.
const Step kSteps[] = {{"registration", &registration},
                       {"information", &information},
                       {"loads", &loads},
                       {"saves", &saves},
                       {"dithered-saves", &ditheredSaves},
                       {"attachments", &attachments},
                       {"progress", &progress},
                       {"memory-callbacks", &memoryCallbacks}};

// With no names given every step runs. A name that matches no step selects nothing and is not
// reported here.
bool wanted(const Step& step) {
  if (arguments->stepCount == 0) return true;
  for (int i = 0; i < arguments->stepCount; ++i) {
    if (strcmp(arguments->steps[i], step.name) == 0) return true;
  }
  return false;
}

}  // namespace

int runHostSteps(const HostArguments& given) {
  // Has to come before the first step, as the scratch and expected paths are built from it.
  arguments = &given;
  beginStep("load the module");
  EXPECT(openFilter(given.modulePath), "%s cannot be loaded or lacks an export", given.modulePath);
  // Without a module there is nothing to call, so the run ends with the failure just recorded.
  if (filter.module == nullptr) return stepFailures();
  for (const Step& step : kSteps) {
    if (!wanted(step)) continue;
    beginStep(step.name);
    step.run();
    // Checked after each step, so that damage to the heap is reported under the step that caused
    // it and not under a later one.
    EXPECT(heapIsValid(), "the heap after the step");
  }
  return stepFailures();
}
