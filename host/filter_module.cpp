/*
 * Opens a shared library, looks up four exports by name and wraps them in an object that owns one
 * loader reference, given back when the object is destroyed. The function pointers lead into the
 * loaded code, so they are valid only while some reference to the module remains.
 */
#include "host/filter_module.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include "platform/module_release.h"

namespace host {
namespace {

HMODULE loadModule(const std::string& path, std::string* error) {
#if defined(_WIN32)
  HMODULE handle = LoadLibraryA(path.c_str());
  if (handle == nullptr && error) *error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  return handle;
#else
  // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a later call; RTLD_LOCAL
  // keeps one module's symbols from satisfying another's.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr && error) *error = dlerror();
  return static_cast<HMODULE>(handle);
#endif
}

template <typename Fn>
Fn lookup(HMODULE handle, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(handle, name)));
#else
  return reinterpret_cast<Fn>(dlsym(handle, name));
#endif
}

}  // namespace

std::unique_ptr<FilterModule> FilterModule::open(const std::string& path, std::string* error) {
  HMODULE handle = loadModule(path, error);
  if (handle == nullptr) return nullptr;
  // From here the object owns the handle, so the early return below releases the module too.
  std::unique_ptr<FilterModule> module(new FilterModule(path, handle));
  module->getFilterInfo = lookup<GetFilterInfoFn>(handle, "GetFilterInfo");
  module->getFileInfo = lookup<GetFileInfoFn>(handle, "GetFileInfo");
  module->loadImageData = lookup<LoadImageDataFn>(handle, "LoadImageData");
  module->saveImageData = lookup<SaveImageDataFn>(handle, "SaveImageData");
  if (module->getFilterInfo == nullptr) {
    if (error) *error = path + " is not a filter module (no GetFilterInfo)";
    return nullptr;
  }
  return module;
}

FilterModule::FilterModule(std::string path, HMODULE handle) : path_(std::move(path)), handle_(handle) {}

FilterModule::~FilterModule() { platform::releaseModule(handle_); }

// Loading the same path again raises the loader's count for a module already in memory. The result
// is null when that fails, with no message.
HMODULE FilterModule::retain() const { return loadModule(path_, nullptr); }

}  // namespace host
