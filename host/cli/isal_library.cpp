/*
 * Loads ISA-L at run time and fills one table of its functions, once, whichever thread asks first.
 */
#include "host/cli/isal_library.h"

#include <dlfcn.h>

#include <mutex>

namespace cli {
namespace {

template <typename Function>
bool find(void* module, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(dlsym(module, name));
  return *function != nullptr;
}

// One missing symbol fails the whole: the table may then be partly filled, so isalLibrary() hands
// out nullptr instead.
bool open(IsalLibrary* library) {
  void* module = dlopen("libisal.so.2", RTLD_NOW | RTLD_LOCAL);
  return module != nullptr && find(module, "isal_inflate_init", &library->inflateInit) &&
         find(module, "isal_inflate", &library->inflate) && find(module, "crc32_gzip_refl", &library->crc32);
}

}  // namespace

const IsalLibrary* isalLibrary() {
  static IsalLibrary library;
  static bool opened = false;
  static std::once_flag once;
  std::call_once(once, [] { opened = open(&library); });
  return opened ? &library : nullptr;
}

}  // namespace cli
