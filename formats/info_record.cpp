#include "formats/info_record.h"

#include <new>

#include "gen/basic_string.h"
#include "stream/vstream.h"

glib::PHNInfo* newInfoRecord(glib::PHNInfo** place) {
  glib::PHNInfo* info = new (std::nothrow) glib::PHNInfo();
  if (info != nullptr) *place = info;
  return info;
}

void describeInfoRecord(glib::PHNInfo& info, VStream& stream, const char* description) {
  info.fileSize = stream.size();
  info.fileTime = stream.modifiedTime();
  // The text is built in a shared string and its block handed over; the record releases it with
  // delete[], as the string would have.
  gen::basic_string<char> text(description);
  info.description = text.release_buffer();
}
