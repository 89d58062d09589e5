// The general image tools that the interop tests compare lorq with. Each is recognised by what
// its -version output says it is, never by a name on the PATH: a `convert` there may be another
// program altogether.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A shell command's standard output; ok tells whether it exited 0 (never, where programs cannot
// be run from a shell).
std::vector<uint8_t> runPeer(const std::string& command, bool* ok);

// True when LORQ_REQUIRE_PEERS=1: a missing peer then fails the test instead of skipping it.
bool peersRequired();

// The command that runs ImageMagick's convert (convert-im6.q16, magick, convert...), or "".
const std::string& imageMagick();

// True when netpbm's pbmtowbmp and wbmptopbm are installed.
bool netpbm();

// For tests that run with either peer: ImageMagick when useImageMagick is set, else netpbm.
inline bool peerInstalled(bool useImageMagick) { return useImageMagick ? !imageMagick().empty() : netpbm(); }
inline const char* peerName(bool useImageMagick) { return useImageMagick ? "ImageMagick" : "netpbm"; }

}  // namespace testing_support

// Skips the current test when the peer is missing, or fails it when peers are required.
#define LORQ_REQUIRE_PEER(found, name)                                                                  \
  do {                                                                                                  \
    if (!(found)) {                                                                                     \
      if (::testing_support::peersRequired()) FAIL() << name << " is missing and LORQ_REQUIRE_PEERS=1"; \
      GTEST_SKIP() << name << " is missing: interop with it is not tested";                             \
    }                                                                                                   \
  } while (0)
