// The shared text type: a gen::array<char> whose count includes the terminating zero byte, so a
// string holding "abc" has count 4. Every string here is made with (64, 32).
#pragma once

#include <cstring>

#include "gen/array.h"

namespace gen {
template <typename C>
class basic_string;
}  // namespace gen
LORQ_MICROSOFT_CLASS(gen::basic_string<char>, gen::array<char>, ".?AV?$basic_string@D@gen@@")

namespace gen {

template <typename C>
class basic_string : public object_model::Derived<basic_string<C>, array<C>> {
  using base = object_model::Derived<basic_string<C>, array<C>>;

 public:
  static constexpr uint32_t kInitialCapacity = 64;
  static constexpr uint32_t kGrowBy = 32;

  basic_string() : base(kInitialCapacity, kGrowBy) { this->data[0] = 0; }
  explicit basic_string(const C* text) : base(kInitialCapacity, kGrowBy) {
    if (text == nullptr) {
      this->data[0] = 0;
    } else {
      assign(text);
    }
  }

  void assign(const C* text) { assign(text, text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text))); }

  // Stores the length characters and a terminator; the block grows to exactly length + 1.
  void assign(const C* text, uint32_t length) {
    if (length == 0) {
      if (this->data == nullptr) {
        this->data = base::allocate(1);
        this->capacity = 1;
      }
      this->data[0] = 0;
      this->count = 1;
      return;
    }
    if (this->capacity < length + 1) growExactly(length + 1);
    std::memmove(this->data, text, length);
    this->data[length] = 0;
    this->count = length + 1;
  }

  uint32_t length() const { return this->count == 0 ? 0 : this->count - 1; }
  const C* c_str() const { return this->data; }

  // Gives the character block to the caller, who releases it with delete[]; the string is left
  // empty with no block.
  C* release_buffer() {
    C* block = this->data;
    this->data = nullptr;
    this->count = 0;
    this->capacity = 0;
    return block;
  }

  // A new string holding this text followed by the given one (nothing appended for none or "").
  basic_string concat(const C* text) const {
    basic_string joined;
    joined.reserve(kInitialCapacity);
    joined.assign(this->data, length());
    const uint32_t extra = text == nullptr ? 0 : static_cast<uint32_t>(std::strlen(text));
    if (extra > 0) {
      const uint32_t prefix = joined.length();
      joined.reserve(prefix + extra + 1);
      joined.count = prefix + extra + 1;
      joined.data[prefix + extra] = 0;
      std::memcpy(joined.data + prefix, text, extra);
    }
    return joined;
  }

  // Takes the other's block, allocating none of its own.
  basic_string(basic_string&& other) noexcept : base(other.initialCapacity, other.growBy, nullptr) {
    this->data = other.data;
    this->count = other.count;
    this->capacity = other.capacity;
    other.data = nullptr;
    other.count = 0;
    other.capacity = 0;
  }

 private:
  void growExactly(uint32_t n) {
    C* block = base::allocate(n);
    if (this->count != 0) std::memcpy(block, this->data, this->count);
    delete[] this->data;
    this->data = block;
    this->capacity = n;
  }
};

}  // namespace gen
