// The peers the command's tests compare with (ImageMagick, netpbm): their PBM output read. Which
// peers are there, running them (runPeer) and LORQ_REQUIRE_PEER come from peers.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset_bits.h"
#include "peers.h"

namespace cli_test {

using testing_support::runPeer;
// The pixels of a raw PBM (P4): a set bit is black.
Bits readPbm(const std::vector<uint8_t>& bytes);

}  // namespace cli_test
