#include "interface/host_records.h"
#include "platform/module_release.h"

FormatEntry::~FormatEntry() {
  // The texts are members and are destroyed after this body, the last declared first.
  if (module != nullptr) platform::releaseModule(module);
}
