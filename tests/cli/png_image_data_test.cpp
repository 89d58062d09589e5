// The command's own reading of a PNG's image data (inflated by ISA-L, its filters undone here)
// against libpng's: the same rows for every colour type it takes, every filter and odd widths,
// for the PNGs of the repository, and the same verdict as libpng's on damaged files, which the
// reader leaves to libpng.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "host/cli/picture_reader.h"
#include "host/cli/png_image_data.h"
#include "host/cli/png_unfilter.h"
#include "tests/cli/picture_fixtures.h"
#include "tests/cli/plain_png_rows.h"
#include "tests/cli/png_reference.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Checks the PNG reading at two levels. Single rows of random bytes go through the vector, scalar
// and samples' forms of unfiltering, which must agree. Whole files then go through
// plain_png::rowsOf, which tells whether the command's own reading got to the end, and through
// cli::decodePng, which gives the final result whichever way it was reached; png_reference::decode
// supplies the rows or the error to match. The files come from pngOf, partly repacked by
// redeflated, from the repository's folders, and from HandMade, whose hooks damage them at a
// chosen stage.
TEST(PngUnfilter, TheVectorFormGivesTheScalarFormsRows) {
  std::mt19937 random(5);
  for (const unsigned channels : {3u, 4u}) {
    for (const uint32_t width : {1u, 2u, 3u, 5u, 16u, 33u}) {
      for (uint8_t filter = 0; filter <= 5; ++filter) {
        SCOPED_TRACE(std::to_string(channels) + " channels, width " + std::to_string(width) + ", filter " +
                     std::to_string(filter));
        // The row above is already in RGBA, four bytes a pixel even with 3 channels, while the
        // filtered row is packed. The row's one extra byte is no sample: the samples' form below
        // leaves it out with row.end() - 1.
        Bytes row(size_t(width) * channels + 1), above(size_t(width) * 4);
        for (uint8_t& b : row) b = uint8_t(random());
        // With 3 channels, bytes 3, 7, 11 and so on are alpha, which is 255 in any finished row of
        // an opaque picture; random values there would be a row that cannot occur.
        for (size_t i = 0; i < above.size(); ++i) above[i] = channels == 3 && i % 4 == 3 ? 255 : uint8_t(random());
        Bytes vector(above.size()), scalar(above.size());
        const bool vectorRead = cli::unfilterToRgba(filter, row.data(), above.data(), vector.data(), width, channels);
        const bool scalarRead =
            cli::unfilterToRgbaScalar(filter, row.data(), above.data(), scalar.data(), width, channels);
        // PNG defines filters 0 to 4 only, so both forms must refuse 5, and their output is then
        // not compared.
        EXPECT_EQ(vectorRead, filter <= 4);
        EXPECT_EQ(scalarRead, filter <= 4);
        if (filter > 4) continue;
        EXPECT_EQ(vector, scalar);
        // The samples' form on the same row, expanded, gives the same pixels.
        Bytes samples(row.begin(), row.end() - 1), samplesAbove;
        // Packs the row above to the layout of the samples: with 3 channels, i = 3, 7, 11 are
        // dropped; with 4, every byte stays.
        for (size_t i = 0; i < above.size(); ++i) {
          if (i % 4 < channels) samplesAbove.push_back(above[i]);
        }
        // This form works in place: samples holds the filtered bytes before the call and the
        // finished ones after it, hence the copy of the row.
        ASSERT_TRUE(cli::unfilterSamples(filter, samples.data(), samplesAbove.data(), samples.size(), channels));
        for (uint32_t x = 0; x < width; ++x) {
          for (unsigned k = 0; k < channels; ++k) EXPECT_EQ(scalar[x * 4 + k], samples[x * channels + k]);
          if (channels == 3) {
            EXPECT_EQ(scalar[x * 4 + 3], 255);
          }
        }
      }
    }
  }
}

using plain_png::bigEndian;

// The offset of the nth chunk of that type (0: the first), or 0.
size_t offsetOfChunk(const Bytes& bytes, const char* type, int nth) {
  // A chunk is its data plus 12 bytes of length, type and CRC, and the first one follows the
  // 8-byte signature. An IHDR of 13 bytes at 8 thus leads to 8 + 13 + 12 = 33. A length that runs
  // past the end ends the walk.
  for (size_t at = 8; at + 12 <= bytes.size(); at += size_t(bigEndian(&bytes[at])) + 12) {
    // nth goes down only when the type matches, so 1 passes over the first such chunk and returns
    // the second.
    if (std::memcmp(&bytes[at + 4], type, 4) == 0 && nth-- == 0) return at;
  }
  return 0;
}

size_t firstIdat(const Bytes& bytes) { return offsetOfChunk(bytes, "IDAT", 0); }

// A PNG by libpng of 8-bit samples in runs (so that each filter predicts something), its rows
// filtered as `filters` allows.
Bytes pngOf(int colourType, uint32_t width, uint32_t height, int filters, uint32_t seed) {
  cli_test::PngForm form;
  form.colourType = colourType;
  form.filters = filters;
  std::mt19937 random(seed);
  const size_t rowBytes = cli_test::pngRowBytes(form, width);
  Bytes samples(rowBytes * height);
  for (size_t y = 0; y < height; ++y) {
    png_byte run = png_byte(random());
    for (size_t i = 0; i < rowBytes; ++i) {
      // About one sample in three starts a new run; the others lie 0 to 2 above the run's value,
      // wrapping at 256, and leave that value as it was.
      samples[y * rowBytes + i] = random() % 3 == 0 ? (run = png_byte(random())) : png_byte(run + random() % 3);
    }
  }
  return cli_test::pngOf(form, width, height, samples);
}

// The same PNG with its image data deflated again with zlib's 32 KB window (libpng declares a
// smaller one for a small picture, which the command leaves to libpng), in IDAT chunks of `size`
// bytes.
Bytes redeflated(const Bytes& bytes, size_t size) {
  const size_t idat = firstIdat(bytes);
  Bytes out(bytes.begin(), bytes.begin() + ptrdiff_t(idat)), stream;
  size_t at = idat;
  // The data of consecutive IDAT chunks forms one zlib stream, so the pieces are joined before
  // inflating. The loop leaves `at` on the first chunk after them, where the copy of the file's
  // tail starts.
  for (; at + 12 <= bytes.size() && std::memcmp(&bytes[at + 4], "IDAT", 4) == 0;
       at += size_t(bigEndian(&bytes[at])) + 12) {
    stream.insert(stream.end(), &bytes[at + 8], &bytes[at + 8] + bigEndian(&bytes[at]));
  }
  // The inflated size isn't known here, so the buffer is simply large: the widest picture made
  // above, 65 RGBA pixels by 9 rows, needs (65 * 4 + 1) * 9 = 2349 bytes. Both calls below replace
  // the sizes passed in with the sizes used.
  Bytes rows(size_t(1) << 20), again(compressBound(uLong(rows.size())));
  uLongf rowsSize = uLongf(rows.size()), againSize = uLongf(again.size());
  EXPECT_EQ(uncompress(rows.data(), &rowsSize, stream.data(), uLong(stream.size())), Z_OK);
  // The inflated rows still carry their filter bytes, so libpng's choice of filters survives and
  // only the compression changes.
  EXPECT_EQ(compress(again.data(), &againSize, rows.data(), rowsSize), Z_OK);
  again.resize(againSize);
  // The last chunk takes what is left: 23 bytes in chunks of 5 give 5, 5, 5, 5 and 3. A size above
  // the stream's gives a single chunk.
  for (size_t from = 0; from < again.size(); from += size) {
    const Bytes part(again.begin() + ptrdiff_t(from), again.begin() + ptrdiff_t(std::min(again.size(), from + size)));
    const Bytes idatChunk = cli_test::pngChunk("IDAT", part);
    out.insert(out.end(), idatChunk.begin(), idatChunk.end());
  }
  out.insert(out.end(), bytes.begin() + ptrdiff_t(at), bytes.end());
  return out;
}

// The pixels the command's reader gives (of files without colour chunks: the stored samples).
Bytes decodedByTheReader(const Bytes& bytes) {
  cli::DecodeContext context("in", 0, -1);
  const cli::Picture picture = cli::decodePng(bytes, context);
  return Bytes(picture.rgba.data(), picture.rgba.data() + picture.rgba.size());
}

TEST(PngImageData, EveryColourTypeFilterAndOddWidthGivesLibpngsRows) {
  struct Kind {
    const char* name;
    int colourType;
  };
  const Kind kinds[] = {{"gray", PNG_COLOR_TYPE_GRAY},
                        {"gray and alpha", PNG_COLOR_TYPE_GRAY_ALPHA},
                        {"RGB", PNG_COLOR_TYPE_RGB},
                        {"RGBA", PNG_COLOR_TYPE_RGB_ALPHA}};
  // The last entry lets libpng choose a filter for each row, so filters can change within one
  // picture; the others hold it to one.
  const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                         PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
  uint32_t seed = 1;
  for (const Kind& kind : kinds) {
    for (const int filter : filters) {
      for (const uint32_t width : {1u, 3u, 7u, 65u}) {
        SCOPED_TRACE(std::string(kind.name) + ", filters " + std::to_string(filter) + ", width " +
                     std::to_string(width));
        const Bytes made = pngOf(kind.colourType, width, 9, filter, seed++);
        // The file as libpng wrote it may be left to libpng, so only the final pixels are
        // compared, not which way they were read.
        EXPECT_EQ(decodedByTheReader(made), png_reference::decode(made).rgba);
        // One chunk holds the whole stream in the first form; in the second, the reading has to
        // carry on across a chunk boundary every 5 bytes.
        for (const Bytes& bytes : {redeflated(made, 1 << 20), redeflated(made, 5)}) {
          const png_reference::Decoded reference = png_reference::decode(bytes);
          ASSERT_TRUE(reference.ok) << reference.message;
          const std::optional<Bytes> rows = plain_png::rowsOf(bytes);
          // Without this, a reader that handed every file to libpng would pass, as libpng would be
          // compared with itself.
          ASSERT_TRUE(rows.has_value()) << "read without libpng";
          EXPECT_EQ(*rows, reference.rgba);
          EXPECT_EQ(decodedByTheReader(bytes), reference.rgba);
        }
      }
    }
  }
}

TEST(PngImageData, ThePngsOfTheRepositoryGiveLibpngsRows) {
  int plain = 0;
  for (const char* folder : {"tests/web/pictures", "host/cli/examples", "docs"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(LORQ_SOURCE_DIR) + "/" + folder)) {
      if (entry.path().extension() != ".png") continue;
      SCOPED_TRACE(entry.path().string());
      std::ifstream file(entry.path(), std::ios::binary);
      const Bytes bytes((std::istreambuf_iterator<char>(file)), {});
      const png_reference::Decoded reference = png_reference::decode(bytes);
      ASSERT_TRUE(reference.ok) << reference.message;
      const std::optional<Bytes> rows = plain_png::rowsOf(bytes);
      // libpng has read the file by now; one that the command's own reading doesn't take has no
      // rows to compare.
      if (!rows) continue;
      ++plain;
      EXPECT_EQ(*rows, reference.rgba);
    }
  }
  // Files are skipped silently above, so a lower bound keeps the test from passing with hardly
  // anything compared.
  EXPECT_GE(plain, 4) << "too few of them read without libpng to tell";
}

// A PNG made here chunk by chunk: RGB, each row with its own filter, deflated by zlib, large
// enough for the reader to read its image data itself.
constexpr uint32_t kWidth = 301, kHeight = 300;
// The filter byte comes first in each row: 301 * 3 + 1 = 904 bytes.
constexpr size_t kRowBytes = kWidth * 3 + 1;

// Starts as a valid PNG, which a case alters before calling file(). The rows are stored as already
// filtered, and since filters add modulo 256, random bytes are valid under each of them.
struct HandMade {
  Bytes rows = Bytes(kRowBytes * kHeight);
  int windowBits = 15;
  std::vector<std::pair<std::string, Bytes>> before, between, after;
  size_t split = 3;  // IDAT chunks
  // Runs on the compressed stream before it is cut into chunks, so the chunk CRCs match the
  // damaged bytes; onFile runs on the finished file, where a changed byte contradicts its CRC.
  std::function<void(Bytes&)> onStream = [](Bytes&) {};
  std::function<void(Bytes&)> onFile = [](Bytes&) {};

  HandMade() {
    std::mt19937 random(3);
    for (size_t y = 0; y < kHeight; ++y) {
      // Filters 0 to 4 take turns: row 7 has filter 2.
      rows[y * kRowBytes] = uint8_t(y % 5);
      for (size_t i = 1; i < kRowBytes; ++i) rows[y * kRowBytes + i] = uint8_t(random());
    }
  }

  Bytes stream() const {
    Bytes out(compressBound(uLong(rows.size())) + 64);
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    z.next_in = const_cast<Bytef*>(rows.data());
    z.avail_in = uInt(rows.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    // There is only this one call, so the output buffer must have room for the whole stream.
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
  }

  Bytes file() const {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto add = [&out](const std::string& type, const Bytes& data) {
      const Bytes c = cli_test::pngChunk(type.c_str(), data);
      out.insert(out.end(), c.begin(), c.end());
    };
    add("IHDR",
        {0, 0, uint8_t(kWidth >> 8), uint8_t(kWidth), 0, 0, uint8_t(kHeight >> 8), uint8_t(kHeight), 8, 2, 0, 0, 0});
    for (const auto& c : before) add(c.first, c.second);
    Bytes data = stream();
    onStream(data);
    // Rounded up, so there are never more than `split` chunks: 10 bytes in 3 parts give 4, 4 and
    // 2.
    const size_t part = (data.size() + split - 1) / split;
    for (size_t from = 0; from < data.size(); from += part) {
      if (from > 0) {
        for (const auto& c : between) add(c.first, c.second);
      }
      add("IDAT", Bytes(data.begin() + ptrdiff_t(from), data.begin() + ptrdiff_t(std::min(data.size(), from + part))));
    }
    for (const auto& c : after) add(c.first, c.second);
    add("IEND", {});
    onFile(out);
    return out;
  }
};

TEST(PngImageData, ADamagedFileHasLibpngsVerdict) {
  struct Case {
    const char* name;
    std::function<void(HandMade&)> make;
    bool readWithoutLibpng;  // the command's own reading takes it to the end
  };
  const Bytes text = {'N', 'o', 't', 'e', 0, 'h', 'i'};
  const std::vector<Case> cases = {
      {"as made", [](HandMade&) {}, true},
      {"IDAT in one chunk", [](HandMade& m) { m.split = 1; }, true},
      {"a text chunk after the image data",
       [&](HandMade& m) {
         m.after = {{"tEXt", text}};
       },
       true},
      {"a text chunk before it",
       [&](HandMade& m) {
         m.before = {{"tEXt", text}};
       },
       true},
      {"a bad CRC on the second IDAT chunk",
       [](HandMade& m) { m.onFile = [](Bytes& b) { b[offsetOfChunk(b, "IDAT", 1) + 9] ^= 1; }; }, false},
      {"a bad Adler-32 check", [](HandMade& m) { m.onStream = [](Bytes& s) { s.back() ^= 1; }; }, false},
      {"the stream cut short", [](HandMade& m) { m.onStream = [](Bytes& s) { s.resize(s.size() - 20); }; }, false},
      {"bytes after the stream's end", [](HandMade& m) { m.onStream = [](Bytes& s) { s.push_back(0); }; }, false},
      {"a row more than the header says", [](HandMade& m) { m.rows.resize(m.rows.size() + kRowBytes, 0); }, false},
      {"a row fewer", [](HandMade& m) { m.rows.resize(m.rows.size() - kRowBytes); }, false},
      {"a filter byte of 5", [](HandMade& m) { m.rows[200 * kRowBytes] = 5; }, false},
      {"a 1 KB window declared", [](HandMade& m) { m.windowBits = 10; }, false},
      {"a text chunk with a bad CRC after the image data",
       [&](HandMade& m) {
         m.after = {{"tEXt", text}};
         m.onFile = [](Bytes& b) { b[offsetOfChunk(b, "tEXt", 0) + 9] ^= 1; };
       },
       false},
      {"an unknown critical chunk after the image data",
       [&](HandMade& m) {
         // The capital first letter marks the chunk as critical, so a decoder that doesn't know it
         // may not skip it.
         m.after = {{"CRIT", text}};
       },
       false},
      {"a chunk between IDAT chunks",
       [&](HandMade& m) {
         m.between = {{"tEXt", text}};
       },
       false},
      {"no IEND", [](HandMade& m) { m.onFile = [](Bytes& b) { b.resize(b.size() - 12); }; }, false},
      {"a bad CRC on IEND", [](HandMade& m) { m.onFile = [](Bytes& b) { b.back() ^= 1; }; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HandMade made;
    c.make(made);
    const Bytes bytes = made.file();
    EXPECT_EQ(plain_png::rowsOf(bytes).has_value(), c.readWithoutLibpng);
    const png_reference::Decoded reference = png_reference::decode(bytes);
    // A file the command's own reading gives up on can still be valid, such as the one with a 1 KB
    // window; then the pixels must match all the same.
    if (reference.ok) {
      try {
        EXPECT_EQ(decodedByTheReader(bytes), reference.rgba);
      } catch (const cli::Failure& failure) {
        ADD_FAILURE() << "refused, where libpng reads it: " << failure.what();
      }
      continue;
    }
    try {
      decodedByTheReader(bytes);
      ADD_FAILURE() << "read, where libpng says: " << reference.message;
    } catch (const cli::Failure& failure) {
      // The command may put its own words around the message, so libpng's text is only searched
      // for within it.
      EXPECT_NE(std::string(failure.what()).find(reference.message), std::string::npos) << failure.what();
    }
  }
}

}  // namespace
