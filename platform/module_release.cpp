/*
 * Gives back one loader reference; the module stays loaded while others remain.
 */
#include "platform/module_release.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace platform {

void releaseModule(HMODULE module) {
#if defined(_WIN32)
  FreeLibrary(module);
#else
  dlclose(module);
#endif
}

}  // namespace platform
