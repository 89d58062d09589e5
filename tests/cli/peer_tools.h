// The peers the command's tests compare with (ImageMagick, netpbm), run as programs: their
// standard output. Which peers are there, and LORQ_REQUIRE_PEER, come from peers.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset_bits.h"
#include "peers.h"

namespace cli_test {

// The shell command's standard output; ok tells whether it exited 0.
std::vector<uint8_t> runPeer(const std::string& command, bool* ok);
// The pixels of a raw PBM (P4): a set bit is black.
Bits readPbm(const std::vector<uint8_t>& bytes);

}  // namespace cli_test
