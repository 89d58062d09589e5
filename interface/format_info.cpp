/*
 * Frees an information record's two owned texts as its destructor chain runs.
 */
#include "interface/format_info.h"

namespace glib {

BaseFormatDesc::~BaseFormatDesc() {}

ImageInfo::ImageInfo() {}

ImageInfo::~ImageInfo() {
  // Either text may still be null, which delete[] accepts.
  delete[] description;
  delete[] secondText;
}

PHNInfo::~PHNInfo() {}

}  // namespace glib
