// Compiles the boundary as a host sees it and loads the installed module: the four exports are
// found by name, undecorated.
#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "interface/exports.h"
#include "interface/format_info.h"
#include "interface/host_records.h"
#include "interface/image_frame.h"
#include "interface/result_codes.h"
#include "interface/save_options.h"

namespace {

// Both branches give null for a name the module does not export, which is what main tests for.
void* findExport(void* module, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
#else
  return dlsym(module, name);
#endif
}

}  // namespace

int main() {
#if defined(_WIN32)
  void* module = LoadLibraryA(LORQ_MODULE_PATH);
#else
  // RTLD_NOW resolves the module's symbols while loading, so an unresolved function fails here and
  // not at its first call.
  void* module = dlopen(LORQ_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
#endif
  if (module == nullptr) {
    std::fprintf(stderr, "cannot load %s\n", LORQ_MODULE_PATH);
    return 1;
  }
  // The lookup matches exact spelling, so a decorated C++ or stdcall name would count as absent.
  // The exports are found but not called.
  const char* names[] = {"GetFilterInfo", "GetFileInfo", "LoadImageData", "SaveImageData"};
  for (const char* name : names) {
    if (findExport(module, name) == nullptr) {
      std::fprintf(stderr, "%s: no export %s\n", LORQ_MODULE_PATH, name);
      return 1;
    }
  }
  // The version is the constant compiled in from the headers; the module is not asked for it.
  std::printf("filter %s, interface %#x: four exports found\n", LORQ_MODULE_PATH, unsigned(kFilterInterfaceVersion));
  return 0;
}
