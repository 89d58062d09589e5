#include "imaging/vector_form.h"

#if defined(__i386__) && !defined(__SSE2__)
#include <cpuid.h>
#endif

namespace {

bool processorHasSse2() {
#if defined(__SSE2__)
  return true;  // the build's own target has it
#elif defined(__i386__)
  // __get_cpuid answers false on a processor without the CPUID instruction.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  return __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (edx & bit_SSE2) != 0;
#else
  return false;
#endif
}

}  // namespace

bool processorRuns(VectorForm form) {
  static const bool sse2 = processorHasSse2();
  return form == VectorForm::scalar || sse2;
}
