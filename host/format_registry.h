// The host's format list: registration through GetFilterInfo with a factory that makes
// FormatEntry records, each holding its own reference to the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/filter_module.h"
#include "interface/host_records.h"

namespace host {

class FormatRegistry {
 public:
  explicit FormatRegistry(uint32_t initialCapacity = 4, uint32_t growBy = 4);
  ~FormatRegistry();  // destroys every entry (releasing its module reference) and the item array
  FormatRegistry(const FormatRegistry&) = delete;
  FormatRegistry& operator=(const FormatRegistry&) = delete;

  // Calls the module's GetFilterInfo with the given query; answers its result code.
  uint32_t registerFrom(const FilterModule& module, uint32_t query = 0);
  // The same for a filter linked into the program (the browser build): its entries hold no module.
  uint32_t registerFrom(GetFilterInfoFn getFilterInfo, uint32_t query = 0);

  PointerList& list() { return list_; }
  uint32_t count() const { return list_.count; }
  const FormatEntry& entry(uint32_t i) const { return *static_cast<const FormatEntry*>(list_.at(i)); }
  uint32_t version() const { return version_; }

  // Problems with the registered entries (empty texts, repeated ids), one line each.
  std::vector<std::string> sanityCheck() const;

 private:
  PointerList list_;
  uint32_t version_ = 0;
};

}  // namespace host
