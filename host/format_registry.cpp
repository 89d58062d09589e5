/*
 * Collects the formats that filters announce. registerFrom hands the filter a factory and the
 * list; the factory builds each entry, and the list owns the entries until the registry is
 * destroyed. The version number is kept between registrations, so each filter is given what the
 * one before it left there.
 */
#include "host/format_registry.h"

#include <cstdlib>
#include <set>

namespace host {
namespace {

// The factory has no context argument: during a registration it reads the module being
// registered from here. Registration runs on one thread at a time per thread.
thread_local const FilterModule* registeringModule = nullptr;

extern "C" FormatEntry* makeFormatEntry(uint32_t id, uint32_t, uint32_t, uint32_t, const char* extensions,
                                        const char* dialogFilter, const char* identifier) {
  FormatEntry* entry = new FormatEntry();
  entry->hostFields[0] = id;
  entry->extensionList.assign(extensions);
  entry->dialogFilter.assign(dialogFilter);
  entry->filterIdentifier.assign(identifier);
  entry->hostText.assign("");
  // Each entry takes a reference of its own, so the module stays loaded for it even after the
  // FilterModule is gone. A linked-in filter has no registering module and skips this.
  if (registeringModule != nullptr) entry->module = registeringModule->retain();
  return entry;
}

}  // namespace

FormatRegistry::FormatRegistry(uint32_t initialCapacity, uint32_t growBy) : list_() {
  list_.capacity = initialCapacity;
  list_.growBy = growBy;
  list_.ownsItems = 1;
  list_.items = initialCapacity ? static_cast<void**>(std::calloc(initialCapacity, sizeof(void*))) : nullptr;
}

// The items are untyped pointers and need the cast for their destructor to run. The array is given
// to free, so it must stay a C heap block however the list grows.
FormatRegistry::~FormatRegistry() {
  for (uint32_t i = 0; i < list_.count; ++i) delete static_cast<FormatEntry*>(list_.items[i]);
  std::free(list_.items);
}

// The factory runs inside the call to getFilterInfo, so the module has to be set before it and is
// cleared after it.
uint32_t FormatRegistry::registerFrom(const FilterModule& module, uint32_t query) {
  registeringModule = &module;
  const uint32_t result = registerFrom(module.getFilterInfo, query);
  registeringModule = nullptr;
  return result;
}

uint32_t FormatRegistry::registerFrom(GetFilterInfoFn getFilterInfo, uint32_t query) {
  FilterInfoRequest request{&makeFormatEntry, &list_, version_};
  const uint32_t result = getFilterInfo(query, &request);
  version_ = request.version;
  return result;
}

std::vector<std::string> FormatRegistry::sanityCheck() const {
  std::vector<std::string> problems;
  std::set<uint32_t> ids;
  for (uint32_t i = 0; i < list_.count; ++i) {
    const FormatEntry& e = entry(i);
    const std::string which = "entry " + std::to_string(i);
    if (e.extensionList.length() == 0) problems.push_back(which + ": no extensions");
    // The length is tested first, so the first character is read only from a text that has one.
    if (e.dialogFilter.length() == 0 || e.dialogFilter.c_str()[0] != '|')
      problems.push_back(which + ": bad dialog filter");
    if (e.filterIdentifier.length() == 0) problems.push_back(which + ": no filter identifier");
    // Only the later entry of a pair is named: ids 5, 7, 5 give one line, for entry 2.
    if (!ids.insert(e.hostFields[0]).second) problems.push_back(which + ": repeated format id");
    if (e.filterFlag != 1) problems.push_back(which + ": filter flag not set");
  }
  return problems;
}

}  // namespace host
