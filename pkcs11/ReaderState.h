// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstdint>
#include <vector>

namespace p11 {

// What the resource manager, or a driver, says about one reader.
struct ReaderState {
    bool present = false;
    // Counts insertions and removals (for PC/SC the upper half of the event
    // state, for a driver reader the changes the module saw): a new value
    // means another card, or the same card put in again.
    unsigned events = 0;
    std::vector<std::uint8_t> atr;
};

}  // namespace p11
