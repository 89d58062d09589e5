// Offsets and sizes of boundary records are pinned for the 32-bit product, where host and filter
// must agree byte for byte, and for the browser build (wasm32: the same 32-bit pointers and
// natural alignment), whose page is one more host. On other targets the records keep their field
// order but not the sizes.
#pragma once

#include <cstddef>

#if defined(__i386__) || defined(_M_IX86) || defined(__wasm32__)
#define LORQ_PIN_LAYOUT 1
#else
#define LORQ_PIN_LAYOUT 0
#endif

// offsetof on types with virtual tables is conditionally supported; GCC and Clang give the
// expected answer and only warn, so the warning is silenced around the checks.
#define LORQ_OFFSET(type, field) __builtin_offsetof(type, field)
