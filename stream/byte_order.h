// The byte orders of VStream's multi-byte values (see the table in vstream.h), as conversions
// between a value and its bytes in stream order. Built from shifts, so they do not depend on the
// byte order of the machine.
#pragma once

#include <cstdint>

namespace byte_order {

inline void encodeU16(uint32_t value, bool bigEndian, uint8_t out[2]) {
  const uint8_t low = uint8_t(value), high = uint8_t(value >> 8);
  out[0] = bigEndian ? high : low;
  out[1] = bigEndian ? low : high;
}

inline uint16_t decodeU16(const uint8_t in[2], bool bigEndian) {
  return bigEndian ? uint16_t((in[0] << 8) | in[1]) : uint16_t(in[0] | (in[1] << 8));
}

inline void encodeU32(uint32_t value, bool bigEndian, uint8_t out[4]) {
  for (int i = 0; i < 4; ++i) out[bigEndian ? 3 - i : i] = uint8_t(value >> (8 * i));
}

inline uint32_t decodeU32(const uint8_t in[4], bool bigEndian) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= uint32_t(in[bigEndian ? 3 - i : i]) << (8 * i);
  return value;
}

// The low half always comes first; bigEndian swaps only the bytes within each half.
inline void encodeU64(uint64_t value, bool bigEndian, uint8_t out[8]) {
  encodeU32(uint32_t(value), bigEndian, out);
  encodeU32(uint32_t(value >> 32), bigEndian, out + 4);
}

inline uint64_t decodeU64(const uint8_t in[8], bool bigEndian) {
  return uint64_t(decodeU32(in, bigEndian)) | (uint64_t(decodeU32(in + 4, bigEndian)) << 32);
}

}  // namespace byte_order
