// The built module, loaded once per test program through host/ as a host loads it, and the
// calls that boundary tests make through its exports. Only for programs registered with MODULE
// (they link lorq_host and know the module's path).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/filter_module.h"
#include "host/host_callbacks.h"
#include "host/host_document.h"
#include "interface/format_info.h"
#include "interface/result_codes.h"
#include "test_support.h"

namespace testing_support {

// The module, or none with a test failure saying why.
inline host::FilterModule* loadedFilter() {
  static std::string error;
  static std::unique_ptr<host::FilterModule> module = host::FilterModule::open(modulePath(), &error);
  EXPECT_NE(module, nullptr) << error;
  return module.get();
}

// An information record that the test owns, as the host owns it after GetFileInfo.
using InfoRecord = std::unique_ptr<glib::PHNInfo>;

// GetFileInfo of bytes handed over in memory; *info receives the record (none when the call
// made none).
inline uint32_t infoFromMemory(uint32_t formatId, const std::vector<uint8_t>& bytes, InfoRecord* info) {
  host::HostDocument document(formatId);
  document.setMemoryInput(bytes);
  glib::PHNInfo* record = nullptr;
  const uint32_t result = loadedFilter()->getFileInfo("", &document.doc(), &record);
  info->reset(record);
  return result;
}

inline uint32_t infoFromFile(uint32_t formatId, const std::string& path, InfoRecord* info) {
  host::HostDocument document(formatId);
  glib::PHNInfo* record = nullptr;
  const uint32_t result = loadedFilter()->getFileInfo(path.c_str(), &document.doc(), &record);
  info->reset(record);
  return result;
}

// The code as its four letters, for readable expectations: EXPECT_EQ(code(r), "BADI").
inline std::string code(uint32_t result) { return resultName(result).text; }

}  // namespace testing_support
