// The save of both formats: frame 0 of the document written as a one-bit OTB or WBMP file. A
// frame of more than one bit per pixel is first reduced in place to two colours (it stays
// reduced); the two palette entries then decide whether the bits are inverted so that a set bit
// means what the format says (black in OTB, white in WBMP), and every row is packed to one bit
// per pixel and written after the format's header.
#pragma once

#include <cstdint>

#include "interface/host_records.h"

class VStream;
namespace glib {
class ImageSave;
}

enum class MonochromeFormat { otb, wbmp };

// Answers RCOK, or: BADA without options (nothing written) or for an OTB frame wider or taller
// than 65535 (nothing written); IERR when the reduction fails or declines, or a row cannot be
// converted; USRA when the host stops the rows; WERR when a row write fails or the stream's error
// flag is set at the end, whatever happened before. A document without frames throws
// gen::genlib_out_of_range, which the export turns into BADA.
uint32_t saveMonochrome(VStream& stream, ImageDoc* doc, const glib::ImageSave* options, MonochromeFormat format);
