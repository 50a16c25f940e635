// SPDX-License-Identifier: Apache-2.0
// TCP ports for the virtual readers of one bench.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testbench {

// Finds `count` pairs of neighbouring TCP ports (P, P+1) that are free on every address right
// now, all different, and appends them to *ports as P, P+1, Q, Q+1, ... The system chooses the
// first of each pair, so two runs at the same time get different ports.
bool FindFreePortPairs(int count, std::vector<std::uint16_t>* ports, std::string* error);

}  // namespace testbench
