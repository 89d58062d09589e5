// The little of a C run-time and of Win32 that the Microsoft-ABI test host uses, declared by hand:
// the host is built by clang for i686-pc-windows-msvc, where no C++ standard library and no
// system headers are installed. Everything comes from msvcrt.dll and kernel32.dll.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {
void* __cdecl malloc(size_t size);
void* __cdecl realloc(void* block, size_t size);
void __cdecl free(void* block);
void* __cdecl memcpy(void* to, const void* from, size_t size);
void* __cdecl memset(void* to, int value, size_t size);
int __cdecl memcmp(const void* a, const void* b, size_t size);
size_t __cdecl strlen(const char* text);
int __cdecl strcmp(const char* a, const char* b);
int __cdecl _snprintf(char* buffer, size_t size, const char* format, ...);
int __cdecl _vsnprintf(char* buffer, size_t size, const char* format, __builtin_va_list args);
int __cdecl _write(int fd, const void* bytes, unsigned size);
struct FILE;
FILE* __cdecl fopen(const char* path, const char* mode);
size_t __cdecl fread(void* to, size_t size, size_t count, FILE* file);
size_t __cdecl fwrite(const void* from, size_t size, size_t count, FILE* file);
int __cdecl fclose(FILE* file);
int __cdecl remove(const char* path);
void __cdecl exit(int status);
int __cdecl __getmainargs(int* argc, char*** argv, char*** env, int expandWildcards, int* startInfo);
intptr_t __cdecl _get_heap_handle(void);

__declspec(dllimport) void* __stdcall LoadLibraryA(const char* path);
__declspec(dllimport) void* __stdcall GetProcAddress(void* module, const char* name);
__declspec(dllimport) int __stdcall FreeLibrary(void* module);
__declspec(dllimport) void* __stdcall VirtualAlloc(void* address, size_t size, uint32_t type, uint32_t protect);
__declspec(dllimport) int __stdcall VirtualFree(void* address, size_t size, uint32_t type);
__declspec(dllimport) int __stdcall HeapValidate(void* heap, uint32_t flags, const void* block);
__declspec(dllimport) void* __stdcall GetProcessHeap(void);
__declspec(dllimport) void* __stdcall SetUnhandledExceptionFilter(void* filter);
__declspec(dllimport) void __stdcall ExitProcess(unsigned code);
}

constexpr uint32_t kMemCommit = 0x1000, kMemReserve = 0x2000, kMemRelease = 0x8000, kPageReadWrite = 0x04;

// The run-time type record that typeid answers; msvcrt.dll implements its members.
class type_info {
 public:
  virtual ~type_info();
  const char* name() const;      // the readable name, e.g. "class glib::PHNInfo"
  const char* raw_name() const;  // the decorated name, e.g. ".?AVPHNInfo@glib@@"
  int operator==(const type_info& other) const;

 private:
  void* undecorated_;
  char decorated_[1];
};
namespace std {
using ::type_info;
}

// Counts of the host's operator new and delete, so a test can see that an object went back.
struct AllocationCounts {
  uint32_t news;
  uint32_t deletes;
};
extern AllocationCounts hostAllocations;

// Output without buffering: what was said before a crash stays said.
void say(const char* format, ...);

// A failed check is reported with its line and counts against the step that runs.
void expectAt(int line, bool ok, const char* format, ...);
#define EXPECT(ok, ...) expectAt(__LINE__, (ok), __VA_ARGS__)

// Whole files.
struct FileBytes {
  uint8_t* bytes;  // malloc'd, none when the file could not be read
  uint32_t size;
};
FileBytes readWholeFile(const char* path);
bool writeWholeFile(const char* path, const uint8_t* bytes, uint32_t size);

// Bytes equal to the expectation; on a difference says where the first one is.
bool sameBytes(const char* what, const uint8_t* got, uint32_t gotSize, const uint8_t* want, uint32_t wantSize);

// The msvcrt heap checked from end to end.
bool heapIsValid();

// Names the step that the following checks belong to.
void beginStep(const char* name);
int stepFailures();  // the failed checks so far

// What the host test program runs, and the command line it was given.
struct HostArguments {
  const char* modulePath;
  const char* expectedDir;  // the bytes every build writes for some frames; with a trailing separator
  const char* scratchDir;   // with a trailing separator
  int stepCount;
  char** steps;  // the steps asked for; all when none
};
int runHostSteps(const HostArguments& arguments);  // answers the number of failed checks
