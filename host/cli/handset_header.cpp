/*
 * Turns the first bytes of an OTB or WBMP file into a checked size and a start of rows, and
 * rewrites pixel rows between layouts. readHandsetHeader sends one HeaderReader through readOtb or
 * readWbmp, then weighs the claimed size against the bytes left and settles the row layout.
 * padRows, joinRows and pbmFromWbmp index the bytes by that header without checking again, so it
 * must describe the same bytes, with the rows in the layout the function takes.
 */
#include "host/cli/handset_header.h"

#include <cstring>

#include "host/cli/exit_status.h"
#include "host/cli/picture_reader.h"

namespace cli {
namespace {

const char* labelOf(HandsetFormat format) { return format == HandsetFormat::otb ? "OTB" : "WBMP"; }

Failure damaged(HandsetFormat format, const std::string& name, const std::string& why) {
  return Failure(ExitStatus::notWellFormed, name + ": not a well-formed " + labelOf(format) + " file (" + why + ")");
}

// Walks the header bytes; running past the end is a header cut short.
class HeaderReader {
 public:
  // Keeps references to bytes and name, not copies, so both must outlive the reader.
  HeaderReader(const std::vector<uint8_t>& bytes, HandsetFormat format, const std::string& name)
      : bytes_(bytes), format_(format), name_(name) {}
  uint8_t byte() {
    // Checked before each read, so next_ never passes bytes_.size() and the subtraction in
    // readHandsetHeader can't wrap.
    if (next_ >= bytes_.size()) throw damaged(format_, name_, "it ends inside its header");
    return bytes_[next_++];
  }
  uint32_t bigEndian16() {
    const uint32_t high = byte();
    return (high << 8) | byte();
  }
  // A WBMP multi-byte integer: 7 bits a byte, most significant first, bit 7 set on all but the
  // last. A value beyond 32 bits is no size a file can hold.
  uint32_t multiByte(const char* what) {
    uint64_t value = 0;
    for (;;) {
      const uint8_t b = byte();
      value = (value << 7) | (b & 0x7F);
      // Checked after each step, so value is at most 39 bits wide here and the shift loses
      // nothing. 0x81 0x00 gives 1, then 1 << 7 = 128.
      if (value > UINT32_MAX) throw damaged(format_, name_, std::string("its ") + what + " is larger than 32 bits");
      if ((b & 0x80) == 0) return uint32_t(value);
    }
  }
  size_t position() const { return next_; }

 private:
  const std::vector<uint8_t>& bytes_;
  HandsetFormat format_;
  const std::string& name_;
  size_t next_ = 0;
};

HandsetHeader readOtb(HeaderReader& reader, const std::string& name) {
  HandsetHeader header;
  const uint8_t info = reader.byte();
  // Further info bytes follow while bit 7 is set; only the first decides the size of the sizes.
  for (uint8_t more = info; (more & 0x80) != 0;) more = reader.byte();
  // Bit 4 of the first info byte picks two bytes for each size instead of one. The header 00 48 0E
  // 01 gives 72 x 14 at depth 1, with the rows from byte 4.
  const bool wide = (info & 0x10) != 0;
  header.width = wide ? reader.bigEndian16() : reader.byte();
  header.height = wide ? reader.bigEndian16() : reader.byte();
  header.depth = reader.byte();
  header.headerSize = reader.position();
  if (header.depth != 1) {
    throw Failure(ExitStatus::unsupported, name + ": OTB pictures of " + std::to_string(header.depth) +
                                               " bits per pixel are not supported (lorq reads 1)");
  }
  return header;
}

HandsetHeader readWbmp(HeaderReader& reader, const std::string& name) {
  HandsetHeader header;
  const uint8_t type = reader.byte();
  if (type != 0) {
    const std::string number = (type & 0x80) ? "of an unknown" : std::to_string(type);
    throw Failure(ExitStatus::unsupported, name + ": WBMP type " + number + " is not supported (lorq reads type 0)");
  }
  const uint8_t fixed = reader.byte();
  // Bit 7 is tested first so that 0x80 is reported as unsupported, while a value such as 0x01
  // counts as damage.
  if ((fixed & 0x80) != 0) throw Failure(ExitStatus::unsupported, name + ": WBMP extension headers are not supported");
  if (fixed != 0) throw damaged(HandsetFormat::wbmp, name, "its fixed header byte is not 0");
  header.width = reader.multiByte("width");
  header.height = reader.multiByte("height");
  header.headerSize = reader.position();
  return header;
}

// Bit `bit` of a stream of bits, most significant bit of each byte first.
uint8_t bitAt(const uint8_t* bits, uint64_t bit) { return uint8_t((bits[bit >> 3] >> (7 - (bit & 7))) & 1); }

// Copies `count` bits from bit `from` of the source to bit `to` of the (zeroed) destination,
// a whole byte at a time where both sides are on byte boundaries.
void copyBits(const uint8_t* source, uint64_t from, uint8_t* target, uint64_t to, uint64_t count) {
  // With rows of 10 bits, row 1 starts at bit 10 and goes bit by bit; row 4 starts at bit 40, so
  // its first byte is copied whole and the loop adds the last 2 bits.
  if ((from & 7) == 0 && (to & 7) == 0) {
    std::memcpy(target + (to >> 3), source + (from >> 3), size_t(count >> 3));
    const uint64_t done = count & ~uint64_t(7);
    from += done;
    to += done;
    count -= done;
  }
  // The bits are ORed in, so a target bit that was already set would stay set.
  for (uint64_t i = 0; i < count; ++i)
    target[(to + i) >> 3] |= uint8_t(bitAt(source, from + i) << (7 - ((to + i) & 7)));
}

}  // namespace

// Widened to 64 bits first, so even the largest 32-bit sizes don't overflow. 10 x 3 takes 2 bytes
// a row, 6 in all.
uint64_t paddedRowBytes(uint32_t width, uint32_t height) { return (uint64_t(width) + 7) / 8 * height; }

// Rounded up once, at the end: 10 x 3 is 30 bits, so 4 bytes.
uint64_t continuousRowBytes(uint32_t width, uint32_t height) { return (uint64_t(width) * height + 7) / 8; }

HandsetHeader readHandsetHeader(const std::vector<uint8_t>& bytes, HandsetFormat format, const std::string& name) {
  HeaderReader reader(bytes, format, name);
  HandsetHeader header = format == HandsetFormat::otb ? readOtb(reader, name) : readWbmp(reader, name);
  if (header.width == 0 || header.height == 0) {
    throw damaged(format, name, std::string("its ") + (header.width == 0 ? "width" : "height") + " is 0");
  }
  const uint64_t held = bytes.size() - header.headerSize;
  const uint64_t padded = paddedRowBytes(header.width, header.height);
  // Padded is tried first, and extra bytes after the rows are accepted. When the width is a
  // multiple of 8 both layouts have the same size and the file counts as padded.
  if (held >= padded) return header;
  // A continuous stream is told by its exact length: 10 x 3 with 4 bytes held is continuous, with
  // 5 it is refused.
  if (format == HandsetFormat::otb && held == continuousRowBytes(header.width, header.height)) {
    header.rows = RowLayout::continuous;
    return header;
  }
  throw claimsMoreThanHeld(name, header.width, header.height, bytes.size(), header.headerSize + padded);
}

std::vector<uint8_t> padRows(const std::vector<uint8_t>& bytes, const HandsetHeader& header) {
  const size_t rowBytes = (size_t(header.width) + 7) / 8;
  std::vector<uint8_t> padded(header.headerSize + rowBytes * header.height, 0);
  std::memcpy(padded.data(), bytes.data(), header.headerSize);
  const uint8_t* stream = bytes.data() + header.headerSize;
  uint8_t* rows = padded.data() + header.headerSize;
  for (uint32_t y = 0; y < header.height; ++y) {
    copyBits(stream, uint64_t(y) * header.width, rows + rowBytes * y, 0, header.width);
  }
  return padded;
}

std::vector<uint8_t> joinRows(const std::vector<uint8_t>& bytes, const HandsetHeader& header) {
  const size_t rowBytes = (size_t(header.width) + 7) / 8;
  std::vector<uint8_t> joined(header.headerSize + size_t(continuousRowBytes(header.width, header.height)), 0);
  std::memcpy(joined.data(), bytes.data(), header.headerSize);
  const uint8_t* rows = bytes.data() + header.headerSize;
  uint8_t* stream = joined.data() + header.headerSize;
  for (uint32_t y = 0; y < header.height; ++y) {
    copyBits(rows + rowBytes * y, 0, stream, uint64_t(y) * header.width, header.width);
  }
  return joined;
}

std::vector<uint8_t> pbmFromWbmp(const std::vector<uint8_t>& bytes, const HandsetHeader& header) {
  const std::string head = "P4\n" + std::to_string(header.width) + " " + std::to_string(header.height) + "\n";
  const size_t rowBytes = (size_t(header.width) + 7) / 8;
  std::vector<uint8_t> pbm(head.begin(), head.end());
  pbm.reserve(head.size() + rowBytes * header.height);
  // Keeps the bits of a row's last byte that belong to the picture: width 10 uses 2 of them, so
  // 0xFF << 6 cut to a byte is 0xC0; width 16 gives shift 0 and 0xFF. Without the mask the flip
  // would turn zero padding into set bits.
  const uint8_t lastMask = uint8_t(0xFF << ((8 - header.width % 8) % 8));
  for (uint32_t y = 0; y < header.height; ++y) {
    const uint8_t* row = bytes.data() + header.headerSize + rowBytes * y;
    for (size_t i = 0; i < rowBytes; ++i) pbm.push_back(uint8_t(~row[i] & (i + 1 == rowBytes ? lastMask : 0xFF)));
  }
  return pbm;
}

}  // namespace cli
