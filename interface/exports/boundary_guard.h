// No exception ever crosses the C boundary: each export runs its work through guardBoundary,
// which turns what escapes into a result code.
#pragma once

#include <cstdint>
#include <new>

#include "gen/errors.h"
#include "interface/result_codes.h"

// Answers BADA for an index past the end of a list (a save of a document without frames), OMEM
// for a failed allocation, and IERR for the save's integer guard and anything else.
template <typename Work>
uint32_t guardBoundary(Work&& work) noexcept {
  try {
    return work();
  } catch (const gen::genlib_out_of_range&) {
    return BADA;
  } catch (const gen::genlib_out_of_memory&) {
    return OMEM;
  } catch (const std::bad_alloc&) {
    return OMEM;
  } catch (...) {
    return IERR;
  }
}
