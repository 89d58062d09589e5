// A decoded picture as lorq handles it between reading and writing: 8-bit RGBA, rows top to
// bottom with no padding, byte 0 red and byte 3 alpha (the filter's own byte order).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "platform/pages.h"

namespace cli {

struct Rgba {
  uint8_t r, g, b, a;
  bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// The pixels' storage. Bytes made without a value are left as they come: a picture that a
// decoder or a copy fills whole is not first cleared, a pass over every byte of a large picture.
// Large blocks are pages of their own, backed by large pages where the system offers them, so a
// 12-megapixel picture takes a few dozen page faults instead of twelve thousand.
template <typename T>
struct UnclearedAllocator : std::allocator<T> {
  static constexpr size_t kPagesFrom = size_t(2) << 20;

  template <typename U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  UnclearedAllocator() = default;
  template <typename U>
  UnclearedAllocator(const UnclearedAllocator<U>&) {}

  T* allocate(size_t n) {
    if (n < kPagesFrom / sizeof(T)) return std::allocator<T>::allocate(n);
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    void* block = platform::allocatePages(n * sizeof(T));
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t n) {
    if (n < kPagesFrom / sizeof(T)) {
      std::allocator<T>::deallocate(block, n);
    } else {
      platform::releasePages(block);
    }
  }
  template <typename U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    ::new (static_cast<void*>(place)) U(std::forward<Args>(args)...);
  }
};

struct Picture {
  // Says that every byte of the new picture is written before it is read.
  struct FilledLater {};

  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t, UnclearedAllocator<uint8_t>> rgba;  // width * height * 4 bytes

  Picture() = default;
  // Every pixel transparent black.
  Picture(uint32_t w, uint32_t h) : width(w), height(h), rgba(size_t(w) * h * 4, uint8_t(0)) {}
  Picture(uint32_t w, uint32_t h, FilledLater) : width(w), height(h), rgba(size_t(w) * h * 4) {}
  size_t pixelCount() const { return size_t(width) * height; }
  Rgba pixel(size_t i) const { return {rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]}; }
  void setPixel(size_t i, Rgba c) {
    rgba[4 * i] = c.r;
    rgba[4 * i + 1] = c.g;
    rgba[4 * i + 2] = c.b;
    rgba[4 * i + 3] = c.a;
  }
};

}  // namespace cli
