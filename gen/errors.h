// The exceptions of the container library. They carry no text: the entry points turn them into
// result codes, and nothing else in the filter catches them.
#pragma once

#include <cstdint>

namespace gen {

class genlib_error {};

// An allocation of a container (or of a host list's item array) gave nothing.
class genlib_out_of_memory : public genlib_error {};

// An element was asked for at an index that is not below the number of elements in use.
class genlib_out_of_range : public genlib_error {
 public:
  genlib_out_of_range(uint32_t at, uint32_t inUse) : index(at), count(inUse) {}
  uint32_t index;
  uint32_t count;
};

}  // namespace gen
