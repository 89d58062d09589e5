// The host's growable list of element pointers: the layout of FilterInfoRequest's formatList and
// of ImageDoc's frames.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "gen/errors.h"
#include "interface/layout_check.h"

struct PointerList {
  uint32_t hostField0;
  uint32_t count;     // elements in use
  uint32_t capacity;  // slots in items
  uint32_t hostField1;
  uint32_t growBy;    // slots added when the list is full; at least 1
  uint8_t ownsItems;  // the host's list deletes the elements it drops
  void** items;       // C-heap array of capacity pointers

  // Adds one element, growing items by growBy with the C library's realloc when the list is full.
  // A failed realloc throws gen::genlib_out_of_memory and leaves the list as it was.
  void append(void* element) {
    if (capacity - count < 1) {
      const uint32_t newCapacity = capacity + growBy;
      void* grown = std::realloc(items, size_t(newCapacity) * sizeof(void*));
      if (grown == nullptr) throw gen::genlib_out_of_memory();
      items = static_cast<void**>(grown);
      capacity = newCapacity;
    }
    items[count] = element;
    ++count;
  }

  // Checked access: throws gen::genlib_out_of_range(index, count) past the end.
  void* at(uint32_t index) const {
    if (index >= count) throw gen::genlib_out_of_range(index, count);
    return items[index];
  }
};

#if LORQ_PIN_LAYOUT
static_assert(offsetof(PointerList, count) == 4, "PointerList layout");
static_assert(offsetof(PointerList, capacity) == 8, "PointerList layout");
static_assert(offsetof(PointerList, growBy) == 16, "PointerList layout");
static_assert(offsetof(PointerList, ownsItems) == 20, "PointerList layout");
static_assert(offsetof(PointerList, items) == 24, "PointerList layout");
static_assert(sizeof(PointerList) == 28, "PointerList layout");
#endif
