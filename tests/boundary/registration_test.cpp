/*
 * Checks how the built filter module describes its formats to a host, and that the numeric result
 * and format codes spell their names. The registration tests open the module through openFilter
 * and either pass it to a host::FormatRegistry, whose entries they then read back, or query it
 * directly. Each registration appends the WBMP entry before the OTB entry, so entry indexes in the
 * tests depend on that order. The entries hold references to the module, which keeps it loaded
 * after the host's own handle is gone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/filter_module.h"
#include "host/format_registry.h"
#include "interface/result_codes.h"
#include "test_support.h"

namespace {

// A failed open is only recorded here, with the loader's message, and null is returned. Callers
// therefore need their own ASSERT_TRUE before they use the module.
std::unique_ptr<host::FilterModule> openFilter() {
  std::string error;
  auto module = host::FilterModule::open(testing_support::modulePath(), &error);
  EXPECT_NE(module, nullptr) << error;
  return module;
}

TEST(ResultCodes, ReadAsTheirNamesFromTheMostSignificantByte) {
  EXPECT_EQ(uint32_t(WERR), 0x57455252u);
  EXPECT_EQ(uint32_t(RCOK), 0x52434F4Bu);
  EXPECT_EQ(OTA, 0x4F5441u);
  EXPECT_EQ(WBM, 0x57424Du);
  for (uint32_t code : {RCOK, BADI, BADA, IERR, MISS, NSUP, OMEM, UNSF, USRA, WERR}) {
    const std::string name = resultName(code).text;
    // The shift picks one byte per letter, highest first: for RCOK, 0x52434F4B, i = 0 shifts by 24
    // and leaves 0x52, 'R', while i = 3 shifts by 0 and leaves 0x4B, 'K'.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(uint8_t(name[i]), (code >> (24 - 8 * i)) & 0xFF) << name;
  }
}

TEST(Registration, RegistersWbmpThenOtbWithTheirTexts) {
  auto module = openFilter();
  ASSERT_TRUE(module);
  host::FormatRegistry registry(4, 4);
  ASSERT_EQ(registry.registerFrom(*module), uint32_t(RCOK));
  EXPECT_EQ(registry.version(), 0x0702u);
  ASSERT_EQ(registry.count(), 2u);
  EXPECT_EQ(registry.list().capacity, 4u) << "a list with free slots keeps its capacity";

  const FormatEntry& wbmp = registry.entry(0);
  EXPECT_EQ(wbmp.hostFields[0], WBM);
  EXPECT_STREQ(wbmp.extensionList.c_str(), "wbmp\nwbm");
  EXPECT_STREQ(wbmp.dialogFilter.c_str(), "|WBMP - Wireless Mono Bitmap|*.wbmp;*.wbm");
  EXPECT_STREQ(wbmp.filterIdentifier.c_str(), "lorq");
  EXPECT_EQ(wbmp.filterFlag, 1);
  EXPECT_NE(wbmp.module, nullptr) << "each entry holds a reference to the module";

  const FormatEntry& otb = registry.entry(1);
  EXPECT_EQ(otb.hostFields[0], OTA);
  EXPECT_STREQ(otb.extensionList.c_str(), "otb\ngsm");
  EXPECT_STREQ(otb.dialogFilter.c_str(), "|OTB - Nokia Logo Bitmap|*.otb;*.gsm");
  EXPECT_STREQ(otb.filterIdentifier.c_str(), "lorq");
  EXPECT_EQ(otb.filterFlag, 1);
  EXPECT_TRUE(registry.sanityCheck().empty());
}

TEST(Registration, AFullListGrowsByItsStep) {
  auto module = openFilter();
  ASSERT_TRUE(module);
  // Two slots are exactly filled by the first call's two entries, so growth starts only with the
  // second call: 2 + 4 = 6.
  host::FormatRegistry registry(2, 4);
  ASSERT_EQ(registry.registerFrom(*module), uint32_t(RCOK));
  EXPECT_EQ(registry.list().capacity, 2u);
  ASSERT_EQ(registry.registerFrom(*module), uint32_t(RCOK)) << "a second call registers again";
  EXPECT_EQ(registry.count(), 4u);
  EXPECT_EQ(registry.list().capacity, 6u);
  EXPECT_EQ(registry.entry(2).hostFields[0], WBM);
  EXPECT_EQ(registry.entry(3).hostFields[0], OTA);
}

TEST(Registration, ANonZeroQueryTouchesNothing) {
  auto module = openFilter();
  ASSERT_TRUE(module);
  PointerList list{};
  list.growBy = 1;
  // 0xABCD is a marker that a real answer would overwrite with 0x0702, and the list starts without
  // storage, so an added entry would show in both count and items.
  FilterInfoRequest request{nullptr, &list, 0xABCD};
  EXPECT_EQ(module->getFilterInfo(1, &request), uint32_t(RCOK));
  EXPECT_EQ(request.version, 0xABCDu);
  EXPECT_EQ(list.count, 0u);
  EXPECT_EQ(list.items, nullptr);
}

TEST(Registration, EntriesOutliveTheHostsOwnModuleHandle) {
  // The registry is declared outside the inner block so that it outlives the module handle; with
  // the order swapped the test would prove nothing.
  host::FormatRegistry registry(4, 4);
  {
    auto module = openFilter();
    ASSERT_TRUE(module);
    ASSERT_EQ(registry.registerFrom(*module), uint32_t(RCOK));
  }
  // The module stays loaded through the entries' references; their texts are still readable and
  // the registry's destruction releases the references.
  EXPECT_STREQ(registry.entry(1).filterIdentifier.c_str(), "lorq");
}

}  // namespace
