// The 8-to-1 packing of the row converter takes sixteen 0-or-1 values at a time by a byte mask
// (its SSE2 form), else eight by one multiplication; each form the processor runs is tested.
// These tests hold it to the value-by-value rule it stands in for -- the OR of value k shifted to
// bit 7 - k, kept to 8 bits -- on rows of index values and of any bytes.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "imaging/row_converter.h"
#include "vector_forms.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes packValueByValue(const Bytes& values, int32_t width) {
  Bytes packed(size_t(width + 7) / 8, 0);
  for (int32_t x = 0; x < width; ++x)
    packed[size_t(x) / 8] = uint8_t(packed[size_t(x) / 8] | (values[size_t(x)] << (7 - x % 8)));
  return packed;
}

Bytes packWithConverter(const Bytes& values, int32_t width, VectorForm form) {
  Bytes out(size_t(width + 7) / 8 + 4, 0xEE);
  RowConverter job{};
  job.outputRow = out.data();
  job.sourceRows = values.data();
  job.width = width;
  job.rowCount = 1;
  job.sourceBits = 8;
  job.targetBits = 1;
  job.sourceRowBytes = width;
  job.targetRowBytes = int32_t(out.size());
  EXPECT_EQ(convertRow(job, 0, form), out.data());
  EXPECT_EQ(out.back(), 0xEE) << "nothing written past the row";
  out.resize(size_t(width + 7) / 8);
  return out;
}

TEST(RowPacking, EightToOneMatchesTheValueByValueRule) {
  std::mt19937 random(8);
  for (int32_t width : {1, 7, 8, 9, 15, 16, 17, 24, 31, 32, 33, 63, 64, 65, 4000, 4007}) {
    for (const char* kind : {"zeros and ones", "zeros and ones with a stray 2", "any bytes", "all ones"}) {
      SCOPED_TRACE(std::to_string(width) + " pixels of " + kind);
      Bytes values(static_cast<size_t>(width));
      for (uint8_t& v : values) {
        const std::string k = kind;
        v = k == "any bytes" ? uint8_t(random()) : k == "all ones" ? 1 : uint8_t(random() & 1);
      }
      if (std::string(kind) == "zeros and ones with a stray 2") values[size_t(width) / 2] = 2;
      for (VectorForm form : vector_forms::runHere()) {
        EXPECT_EQ(packWithConverter(values, width, form), packValueByValue(values, width)) << vector_forms::name(form);
      }
    }
  }
}

}  // namespace
