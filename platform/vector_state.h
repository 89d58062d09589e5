// Whether the system saves the processor's wider vector registers on a task switch: the
// instructions alone (CPUID) do not make a form safe to run. XSAVE must be enabled (OSXSAVE) and
// XCR0 must hold every register state the form uses.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>

namespace platform {

// XCR0's bits for the SSE and AVX states, and with them the three AVX-512 states (mask registers
// and both halves of the 512-bit registers).
constexpr unsigned kAvxState = 0x06;
constexpr unsigned kAvx512State = 0xE6;

// Whether XSAVE is enabled and XCR0 holds every state in `states`.
inline bool systemKeepsVectorState(unsigned states) {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & bit_OSXSAVE) == 0) return false;
  unsigned low = 0, high = 0;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (low & states) == states;
}

}  // namespace platform
#endif
