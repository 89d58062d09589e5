// The forms of the filter's fast paths: plain code that runs on every processor, SSE2 vectors,
// and AVX2 vectors. The 64-bit build always has SSE2; the 32-bit product is built for every i686,
// so it carries every form and runs the SSE2 one where the processor reports SSE2 (CPUID). The
// AVX2 form runs where the processor and the system keep the 256-bit registers; it has paths of
// its own only where they pay, and takes the SSE2 paths everywhere else. Each form gives the same
// bytes; the tests run every form the processor runs.
//
// A function of the SSE2 form is marked LORQ_SSE2, one of the AVX2 form LORQ_AVX2: it is compiled
// for those instructions whatever the build's target, and so may only be called once
// processorRuns has answered true for its form. It passes only scalars and pointers to callers
// outside the form, so that no vector crosses from code built for one target to code that is not.
#pragma once

enum class VectorForm { scalar, sse2, avx2 };

#if defined(__i386__) || defined(__x86_64__)
#define LORQ_HAS_SSE2_FORM 1
#define LORQ_SSE2 __attribute__((target("sse2")))
#define LORQ_HAS_AVX2_FORM 1
#define LORQ_AVX2 __attribute__((target("avx2")))
#endif

// Whether a form runs the SSE2 paths: the SSE2 form, and the AVX2 form where it has none of its own.
constexpr bool runsSse2Paths(VectorForm form) { return form != VectorForm::scalar; }

// Whether this processor can run a form (the scalar one always); asked of the processor once.
bool processorRuns(VectorForm form);

// The fastest form this processor runs.
inline VectorForm processorVectorForm() {
  if (processorRuns(VectorForm::avx2)) return VectorForm::avx2;
  return processorRuns(VectorForm::sse2) ? VectorForm::sse2 : VectorForm::scalar;
}
