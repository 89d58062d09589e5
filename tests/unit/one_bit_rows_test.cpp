// decodeOneBitRow reads a row's bytes in bulk and expands them through a table, in each form of
// the processor. These tests hold it to the byte-by-byte decoding it replaced: the same pixels, the same answer, the
// same pixels written before a row that the data cuts short, and the same outcome on a stream whose bulk read stops
// short without reaching the end (a read error).
#include "formats/one_bit_rows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "fake_streams.h"
#include "stream/vmem_stream.h"
#include "vector_forms.h"

namespace {

constexpr OneBitColours kColours = {{255, 255, 255, 255}, {0, 0, 0, 255}};
constexpr OneBitExpansion kExpansion(kColours);
constexpr uint32_t kSentinel = 0xABABABABu;

// The byte-by-byte decoding, as it was written before the table.
bool decodeBytewiseReference(VStream& stream, uint32_t** cell, uint32_t width) {
  uint32_t* out = *cell;
  uint8_t byte = 0;
  for (uint32_t x = 0; x < width; ++x, ++out) {
    if (x % 8 == 0) {
      byte = stream.readByte();
      if (inputFailed(stream)) return false;
    }
    const bool set = (byte >> (7 - x % 8)) & 1;
    std::memcpy(out, set ? kColours.set : kColours.clear, 4);
  }
  *cell = out;
  return true;
}

struct Decoded {
  std::vector<uint32_t> pixels;  // the buffer after decoding, kSentinel where nothing was written
  std::vector<bool> rowsDone;    // the answer for each row, up to the first false
  size_t cellMovedBy = 0;        // how far the cell pointer moved in all
  bool eof = false;
};

template <typename Decode>
Decoded decodeRows(VStream& stream, uint32_t width, uint32_t rows, Decode decode) {
  Decoded d;
  d.pixels.assign(size_t(width) * rows + 8, kSentinel);
  uint32_t* cell = d.pixels.data();
  for (uint32_t y = 0; y < rows; ++y) {
    const bool done = decode(stream, &cell, width);
    d.rowsDone.push_back(done);
    if (!done) break;
  }
  d.cellMovedBy = size_t(cell - d.pixels.data());
  d.eof = stream.eof();
  return d;
}

void expectSame(const Decoded& fast, const Decoded& reference) {
  EXPECT_EQ(fast.rowsDone, reference.rowsDone);
  EXPECT_EQ(fast.cellMovedBy, reference.cellMovedBy);
  EXPECT_EQ(fast.eof, reference.eof);
  size_t first = 0;
  while (first < fast.pixels.size() && first < reference.pixels.size() && fast.pixels[first] == reference.pixels[first])
    ++first;
  EXPECT_TRUE(fast.pixels == reference.pixels) << "pixels differ from " << first;
}

std::vector<uint8_t> randomRows(uint32_t width, uint32_t rows, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size_t((width + 7) / 8) * rows);
  for (uint8_t& b : bytes) b = uint8_t(random());
  return bytes;
}

// The bulk decoding in one form.
auto bulkIn(VectorForm form) {
  return
      [form](VStream& s, uint32_t** cell, uint32_t width) { return decodeOneBitRow(s, cell, width, kExpansion, form); };
}

TEST(OneBitRows, RowsOfEveryWidthDecodeAsByteByByte) {
  const uint32_t widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 33, 72, 4095, 4096, 4097, 4100, 4103, 8192, 9001};
  for (VectorForm form : vector_forms::runHere()) {
    for (uint32_t width : widths) {
      SCOPED_TRACE(vector_forms::name(form) + ", width " + std::to_string(width));
      std::vector<uint8_t> bytes = randomRows(width, 3, width);
      VMemStream a(bytes.data(), uint32_t(bytes.size()));
      VMemStream b(bytes.data(), uint32_t(bytes.size()));
      const Decoded fast = decodeRows(a, width, 3, bulkIn(form));
      expectSame(fast, decodeRows(b, width, 3, decodeBytewiseReference));
      EXPECT_EQ(fast.rowsDone, (std::vector<bool>{true, true, true}));
      EXPECT_EQ(a.tell(), b.tell());
    }
  }
}

// Cut after every byte of a small picture, and around the chunk ends of a wide one: the rows
// before the cut are whole, the cut row has the pixels of the bytes it got, and the answer is false.
TEST(OneBitRows, DataCutShortLeavesThePixelsOfTheBytesThatArrived) {
  struct Picture {
    uint32_t width, rows;
    std::vector<size_t> cuts;  // empty: every length
  } pictures[] = {{13, 4, {}}, {64, 3, {}}, {9001, 2, {0, 1, 511, 512, 513, 1024, 1025, 1126, 1127, 1128, 2000, 2250}}};
  for (VectorForm form : vector_forms::runHere()) {
    for (const Picture& p : pictures) {
      const std::vector<uint8_t> bytes = randomRows(p.width, p.rows, p.width + 7);
      std::vector<size_t> cuts = p.cuts;
      if (cuts.empty())
        for (size_t n = 0; n < bytes.size(); ++n) cuts.push_back(n);
      for (size_t cut : cuts) {
        SCOPED_TRACE(vector_forms::name(form) + ", width " + std::to_string(p.width) + ", cut at " +
                     std::to_string(cut));
        std::vector<uint8_t> head(bytes.begin(), bytes.begin() + std::ptrdiff_t(cut));
        head.push_back(0);  // a valid pointer for an empty head; the stream's size leaves it out
        VMemStream a(head.data(), uint32_t(cut));
        VMemStream b(head.data(), uint32_t(cut));
        const Decoded fast = decodeRows(a, p.width, p.rows, bulkIn(form));
        expectSame(fast, decodeRows(b, p.width, p.rows, decodeBytewiseReference));
        EXPECT_FALSE(fast.rowsDone.back());
      }
    }
  }
}

// A stream whose bulk reads deliver nothing past a point without setting end-of-file, and whose
// byte reads there answer 0xFF with the error flag set, as a C stream does after a read error.
class FailingReadStream : public testing_support::ForwardingStream {
 public:
  FailingReadStream(std::vector<uint8_t> bytes, uint32_t readable)
      : ForwardingStream(nullptr), bytes_(std::move(bytes)), readable_(readable) {}
  bool eof() override { return ended_; }
  bool error() override { return failed_; }
  uint8_t readByte() override {
    if (position_ >= bytes_.size()) {
      ended_ = true;
      return 0;
    }
    const uint8_t byte = position_ < readable_ ? bytes_[position_] : 0xFF;
    failed_ = failed_ || position_ >= readable_;
    ++position_;
    return byte;
  }
  uint32_t read(void* buffer, uint32_t itemSize, uint32_t itemCount) override {
    const uint64_t wanted = uint64_t(itemSize) * itemCount;
    const size_t end = readable_ < bytes_.size() ? readable_ : bytes_.size();
    const uint64_t left = position_ < end ? end - position_ : 0;
    const uint32_t n = uint32_t(wanted < left ? wanted : left);
    if (n != 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    if (n < wanted && position_ >= bytes_.size()) ended_ = true;
    if (n < wanted && !ended_) failed_ = true;
    return itemSize == 0 ? 0 : n / itemSize;
  }

 private:
  std::vector<uint8_t> bytes_;
  uint32_t readable_;
  size_t position_ = 0;
  bool ended_ = false;
  bool failed_ = false;
};

TEST(OneBitRows, AReadErrorEndsTheRowsAsByteByByteDecodingDoes) {
  const uint32_t width = 4100, rows = 3;
  const std::vector<uint8_t> bytes = randomRows(width, rows, 99);
  for (VectorForm form : vector_forms::runHere()) {
    for (uint32_t readable : {0u, 1u, 300u, 512u, 513u, 700u, 1030u}) {
      for (bool endsEarly : {false, true}) {
        SCOPED_TRACE(vector_forms::name(form) + ", readable " + std::to_string(readable) +
                     (endsEarly ? ", data ends in row 2" : ""));
        std::vector<uint8_t> data = bytes;
        if (endsEarly) data.resize(data.size() - 600);
        FailingReadStream a(data, readable);
        FailingReadStream b(data, readable);
        expectSame(decodeRows(a, width, rows, bulkIn(form)), decodeRows(b, width, rows, decodeBytewiseReference));
      }
    }
  }
}

}  // namespace
