// SPDX-License-Identifier: Apache-2.0
// What a card object needs from the reader side: moving one command to the
// card behind a card handle and its answer back. The reader manager
// implements it; card objects know nothing else of readers.
#pragma once

#include <cstdint>

namespace vk {

class CardTransport {
  public:
    virtual ~CardTransport() = default;
    // The card's status word (for example 0x9000) when the exchange worked,
    // otherwise an error code.
    virtual int Exchange(std::int32_t handle, const std::uint8_t* apdu, int apduLen,
                         std::uint8_t* response, unsigned* responseLen) = 0;
};

}  // namespace vk
