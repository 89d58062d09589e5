// The headers of the two handset formats as the command reads them before it hands a file to the
// filter: the size they claim, checked against the bytes the file holds, so that a damaged or
// unsupported file is named in words and no buffer is asked for on a claim the file cannot back.
// It also tells the two row layouts of OTB apart: rows padded to whole bytes (what the filter
// reads and writes), and one continuous stream of bits, as some tools write OTB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cli {

enum class HandsetFormat { otb, wbmp };
enum class RowLayout { padded, continuous };

struct HandsetHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 1;     // OTB's bits per pixel; always 1 for WBMP
  size_t headerSize = 0;  // bytes before the first row
  RowLayout rows = RowLayout::padded;
};

// The bytes of the pixel rows in each layout.
uint64_t paddedRowBytes(uint32_t width, uint32_t height);
uint64_t continuousRowBytes(uint32_t width, uint32_t height);

// Reads and checks the header of the file's bytes. Throws Failure with the cause in words:
// notWellFormed for a header cut short, a zero size or fewer bytes than the rows need;
// unsupported for a WBMP type other than 0, extension headers, or an OTB depth other than 1.
// name is the file as the user knows it.
HandsetHeader readHandsetHeader(const std::vector<uint8_t>& bytes, HandsetFormat format, const std::string& name);

// An OTB file of continuous rows rewritten with each row padded to whole bytes (the same header,
// then the rows); the form the filter reads.
std::vector<uint8_t> padRows(const std::vector<uint8_t>& bytes, const HandsetHeader& header);

// An OTB file of padded rows rewritten as one continuous stream of bits after the same header.
std::vector<uint8_t> joinRows(const std::vector<uint8_t>& bytes, const HandsetHeader& header);

// A WBMP file's picture as a raw PBM (P4): the same rows with every bit flipped, since a set bit
// is white in WBMP and black in PBM.
std::vector<uint8_t> pbmFromWbmp(const std::vector<uint8_t>& bytes, const HandsetHeader& header);

}  // namespace cli
