// The two forms of the filter's fast paths: plain code that runs on every processor, and SSE2
// vectors. The 64-bit build always has SSE2; the 32-bit product is built for every i686, so it
// carries both forms and runs the SSE2 one where the processor reports SSE2 (CPUID). Each form
// gives the same bytes; the tests run both.
//
// A function of the SSE2 form is marked LORQ_SSE2: it is compiled for SSE2 whatever the build's
// target, and so may only be called once processorRuns(VectorForm::sse2) has answered true. It
// passes only scalars and pointers to callers outside the form, so that no vector crosses from
// code built for SSE2 to code that is not.
#pragma once

enum class VectorForm { scalar, sse2 };

#if defined(__i386__) || defined(__x86_64__)
#define LORQ_HAS_SSE2_FORM 1
#define LORQ_SSE2 __attribute__((target("sse2")))
#endif

// Whether this processor can run a form (the scalar one always); asked of the processor once.
bool processorRuns(VectorForm form);

// The fastest form this processor runs.
inline VectorForm processorVectorForm() {
  return processorRuns(VectorForm::sse2) ? VectorForm::sse2 : VectorForm::scalar;
}
