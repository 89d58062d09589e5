#include "imaging/vector_form.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include "platform/vector_state.h"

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

// AVX2 needs the instructions (CPUID leaves 1 and 7) and a system that saves the 256-bit
// registers on a switch (platform/vector_state.h).
bool processorHasAvx2() {
#if defined(LORQ_HAS_AVX2_FORM)
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_AVX) == 0) return false;
  if (!platform::systemKeepsVectorState(platform::kAvxState)) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & bit_AVX2) != 0;
#else
  return false;
#endif
}

}  // namespace

bool processorRuns(VectorForm form) {
  static const bool sse2 = processorHasSse2();
  static const bool avx2 = sse2 && processorHasAvx2();
  switch (form) {
    case VectorForm::scalar: return true;
    case VectorForm::sse2: return sse2;
    case VectorForm::avx2: return avx2;
  }
  return false;
}
