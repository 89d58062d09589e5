// The information record that both formats' information steps make for GetFileInfo.
#pragma once

#include "interface/format_info.h"

class VStream;

// A new record with its construction values, stored in *place; none (place untouched) when it
// cannot be allocated.
glib::PHNInfo* newInfoRecord(glib::PHNInfo** place);

// Fills the fields that come from the stream and the format: fileSize, fileTime and a newly
// allocated copy of the description, which the record owns from then on.
void describeInfoRecord(glib::PHNInfo& info, VStream& stream, const char* description);
