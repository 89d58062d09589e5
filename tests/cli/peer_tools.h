// The peers the command's tests compare with (ImageMagick, netpbm), run as programs: whether one
// is there, and its standard output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset_bits.h"

namespace cli_test {

// LORQ_REQUIRE_PEERS=1: a missing peer fails the test instead of skipping it.
bool peersRequired();
bool havePeer(const char* program);
// The shell command's standard output; ok tells whether it exited 0.
std::vector<uint8_t> runPeer(const std::string& command, bool* ok);
// The pixels of a raw PBM (P4): a set bit is black.
Bits readPbm(const std::vector<uint8_t>& bytes);

}  // namespace cli_test

// Skips the test when the program is missing (or fails it when peers are required).
#define LORQ_REQUIRE_PEER(program)                                                           \
  do {                                                                                       \
    if (!::cli_test::havePeer(program)) {                                                    \
      if (::cli_test::peersRequired()) FAIL() << program << " is missing and LORQ_REQUIRE_PEERS=1"; \
      GTEST_SKIP() << program << " is not installed";                                       \
    }                                                                                        \
  } while (0)
