// What the module does when it is loaded and unloaded. On Windows it only asks not to hear of
// thread starts and ends.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
  return TRUE;
}
#elif defined(LORQ_RUNTIME_WITHIN)
// The C++ run-time linked into the module keeps a reserve for exceptions thrown when memory runs
// out, made when the module is loaded; it is given back when the module is unloaded, so that a
// host loading and unloading the module again and again loses nothing. The release is the
// run-time's own, defined in libstdc++ under its reserved names.
namespace __gnu_cxx {  // NOLINT(bugprone-reserved-identifier)
void __freeres();      // NOLINT(bugprone-reserved-identifier)
}  // namespace __gnu_cxx

namespace {
struct RuntimeRelease {
  ~RuntimeRelease() { __gnu_cxx::__freeres(); }
} release;
}  // namespace
#endif
