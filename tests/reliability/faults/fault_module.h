// lorq_faults, the module variant whose allocations can be refused, loaded through host/ as any
// host loads a filter, with its allocation counter. Only for programs that define
// LORQ_FAULT_MODULE_PATH (Linux builds with LORQ_FAULT_INJECTION).
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <memory>
#include <string>

#include "fault_control.h"
#include "host/filter_module.h"

namespace faults {

struct FaultModule {
  host::FilterModule* filter = nullptr;
  LorqFaultsArmFn arm = nullptr;
  LorqFaultsCountFn allocations = nullptr;
  LorqFaultsCountFn refusals = nullptr;
  LorqFaultsKindFn firstRefused = nullptr;
  LorqFaultsPagesFn pagesInUse = nullptr;
};

template <typename Fn>
Fn counterFunction(host::FilterModule& module, const char* name) {
  Fn function = reinterpret_cast<Fn>(dlsym(module.handle(), name));
  EXPECT_NE(function, nullptr) << name << " missing from " << module.path();
  return function;
}

// The loaded variant; its members are none (with a test failure saying why) when it cannot be had.
inline const FaultModule& faultModule() {
  static std::string error;
  static std::unique_ptr<host::FilterModule> loaded = host::FilterModule::open(LORQ_FAULT_MODULE_PATH, &error);
  static const FaultModule module = [] {
    FaultModule m;
    if (loaded == nullptr) return m;
    m.filter = loaded.get();
    m.arm = counterFunction<LorqFaultsArmFn>(*loaded, "LorqFaultsArm");
    m.allocations = counterFunction<LorqFaultsCountFn>(*loaded, "LorqFaultsAllocations");
    m.refusals = counterFunction<LorqFaultsCountFn>(*loaded, "LorqFaultsRefusals");
    m.firstRefused = counterFunction<LorqFaultsKindFn>(*loaded, "LorqFaultsFirstRefused");
    m.pagesInUse = counterFunction<LorqFaultsPagesFn>(*loaded, "LorqFaultsPagesInUse");
    return m;
  }();
  EXPECT_NE(loaded, nullptr) << error;
  return module;
}

}  // namespace faults
