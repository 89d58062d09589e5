// The start of the Microsoft-ABI test host and the run-time pieces that a C++ compiler for that
// ABI expects from its library: the allocation operators, the type_info table that type
// descriptors point at, and _fltused.
#include "host_runtime.h"

// Counts calls of the operators below, in both the single and the array form. Blocks taken
// straight from malloc, as in readWholeFile, do not appear.
AllocationCounts hostAllocations = {0, 0};

void* operator new(size_t size) {
  ++hostAllocations.news;
  // malloc(0) may return null, whereas operator new has to return a usable pointer even for size
  // 0.
  return malloc(size ? size : 1);
}
void* operator new[](size_t size) {
  ++hostAllocations.news;
  return malloc(size ? size : 1);
}
void operator delete(void* block) noexcept {
  // Deleting null is legal and had no matching new, so counting it would upset the balance of the
  // two totals.
  if (block != nullptr) ++hostAllocations.deletes;
  free(block);
}
void operator delete[](void* block) noexcept {
  if (block != nullptr) ++hostAllocations.deletes;
  free(block);
}
// The sized forms forward to the plain ones, so a deletion is counted once whichever form is
// called.
void operator delete(void* block, size_t) noexcept { operator delete(block); }
void operator delete[](void* block, size_t) noexcept { operator delete[](block); }

// Type descriptors begin with the address of type_info's virtual table. Only the address is ever
// used (no descriptor is destroyed), so a stand-in of that name serves.
extern "C" const void* const typeInfoTableStandIn[2] __asm__("??_7type_info@@6B@") = {nullptr, nullptr};

extern "C" int _fltused = 0;

namespace {

// Holds the caller's pointer, not a copy, so a step name has to stay valid until the next step
// begins.
const char* currentStep = "";
int failedChecks = 0;

void sayList(const char* format, __builtin_va_list args) {
  char line[2048];
  // _vsnprintf returns a negative number when the text does not fit and then writes no terminator.
  // A longer text is therefore cut to 2047 bytes. _write goes straight to descriptor 1, so a line
  // is out even if the process ends right after it.
  const int length = _vsnprintf(line, sizeof line - 1, format, args);
  line[sizeof line - 1] = 0;
  _write(1, line, length < 0 ? unsigned(sizeof line - 1) : unsigned(length));
}

// Follows the layout in which Windows passes the record, so the order and widths of the fields are
// fixed.
struct ExceptionRecord {
  uint32_t code;
  uint32_t flags;
  ExceptionRecord* next;
  void* address;
  uint32_t parameterCount;
  uintptr_t parameters[15];
};
struct ExceptionPointers {
  ExceptionRecord* record;
  void* context;
};

// A crash inside a step ends the program with a line saying where, instead of Wine's dialog.
long __stdcall reportCrash(ExceptionPointers* pointers) {
  const ExceptionRecord* record = pointers->record;
  say("CRASH in step %s: exception %08x at %p", currentStep, record->code, record->address);
  // For an access violation, Windows puts the kind of access in the first parameter (0 read, 1
  // write, 8 execute) and the address touched in the second.
  if (record->code == 0xC0000005u && record->parameterCount >= 2) {
    const char* access = record->parameters[0] == 8 ? "executing" : record->parameters[0] == 1 ? "writing" : "reading";
    say(" (access violation %s %p)", access, reinterpret_cast<void*>(record->parameters[1]));
  }
  say("\n");
  // Status 3 keeps a crash apart from failed checks (1) and wrong usage (2).
  ExitProcess(3);
  return 0;
}

}  // namespace

void say(const char* format, ...) {
  __builtin_va_list args;
  __builtin_va_start(args, format);
  sayList(format, args);
  __builtin_va_end(args);
}

// A failed check is counted and reported, and the step carries on; the total decides the exit
// status in hostStart.
void expectAt(int line, bool ok, const char* format, ...) {
  if (ok) return;
  ++failedChecks;
  say("FAILED %s (line %d): ", currentStep, line);
  __builtin_va_list args;
  __builtin_va_start(args, format);
  sayList(format, args);
  __builtin_va_end(args);
  say("\n");
}

// Null bytes mean the file could not be opened; an empty file gives a non-null block with size 0.
// The block comes from malloc and passes to the caller.
FileBytes readWholeFile(const char* path) {
  FileBytes file = {nullptr, 0};
  FILE* stream = fopen(path, "rb");
  if (stream == nullptr) return file;
  uint32_t capacity = 4096;
  file.bytes = static_cast<uint8_t*>(malloc(capacity));
  for (;;) {
    // Growth has to come before the read: asking fread for 0 bytes returns 0, which would look
    // like the end of the file. A file of 5000 bytes fills the first 4096, doubles the block to
    // 8192 and reads the other 904.
    if (file.size == capacity) {
      capacity *= 2;
      file.bytes = static_cast<uint8_t*>(realloc(file.bytes, capacity));
    }
    const size_t got = fread(file.bytes + file.size, 1, capacity - file.size, stream);
    if (got == 0) break;
    file.size += uint32_t(got);
  }
  fclose(stream);
  return file;
}

bool writeWholeFile(const char* path, const uint8_t* bytes, uint32_t size) {
  FILE* stream = fopen(path, "wb");
  if (stream == nullptr) return false;
  const bool written = fwrite(bytes, 1, size, stream) == size;
  // fclose stands first so that the stream is closed even after a short write; its result counts
  // because buffered bytes may fail to reach the disk until then.
  return fclose(stream) == 0 && written;
}

// Reports at most one failure: the first differing byte within the shared length, or else the
// difference in size.
bool sameBytes(const char* what, const uint8_t* got, uint32_t gotSize, const uint8_t* want, uint32_t wantSize) {
  for (uint32_t i = 0; i < gotSize && i < wantSize; ++i) {
    if (got[i] != want[i]) {
      EXPECT(false, "%s: byte %u is %02x, expected %02x", what, i, got[i], want[i]);
      return false;
    }
  }
  EXPECT(gotSize == wantSize, "%s: %u bytes, expected %u", what, gotSize, wantSize);
  return gotSize == wantSize;
}

bool heapIsValid() {
  // The C runtime may keep a heap apart from the process heap, so both are checked; a null block
  // makes HeapValidate go through the whole heap.
  return HeapValidate(reinterpret_cast<void*>(_get_heap_handle()), 0, nullptr) != 0 &&
         HeapValidate(GetProcessHeap(), 0, nullptr) != 0;
}

void beginStep(const char* name) {
  currentStep = name;
  say("step %s\n", name);
}

int stepFailures() { return failedChecks; }

extern "C" void __cdecl hostStart() {
  // Installed before anything else, so that a crash during start-up is reported too.
  SetUnhandledExceptionFilter(reinterpret_cast<void*>(&reportCrash));
  int argc = 0;
  char** argv = nullptr;
  char** env = nullptr;
  int startInfo = 0;
  __getmainargs(&argc, &argv, &env, 0, &startInfo);
  if (argc < 4) {
    say("usage: %s MODULE EXPECTED-DIR SCRATCH-DIR [STEP...]\n", argc > 0 ? argv[0] : "ms_abi_host");
    exit(2);
  }
  // argv[0] and the three required arguments come first, so step names start at argv[4]: with argc
  // 6 there are two, with argc 4 none.
  const HostArguments arguments = {argv[1], argv[2], argv[3], argc - 4, argv + 4};
  const int failures = runHostSteps(arguments);
  say(failures == 0 ? "all checks passed\n" : "%d checks failed\n", failures);
  // Any number of failures becomes 1, so the count cannot be mistaken for one of the other
  // statuses.
  exit(failures == 0 ? 0 : 1);
}
