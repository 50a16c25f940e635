// SPDX-License-Identifier: Apache-2.0
// The one DER header reader of every library: the tag and definite length
// of an element, checked against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

struct DerHeader {
    std::uint32_t headerSize = 0;     // tag and length bytes
    std::uint32_t contentLength = 0;  // the bytes behind them
};

inline constexpr std::uint32_t kMaxDerLengthBytes = 4;

// Reads the header of the element at `element`, of which `available` bytes
// may be read: a tag up to A0 (no higher context tags) and a definite length
// in short form or in 1 to maxLengthBytes (at most 4) length bytes. False when
// the header is not of that form or the element reaches past `available`.
// Reads no byte beyond the header.
bool ReadDerHeader(const std::uint8_t* element, std::uint32_t available, DerHeader* header,
                   std::uint32_t maxLengthBytes = kMaxDerLengthBytes);

// The whole size (header and content) of the DER element at `element` when
// its header is of the form ReadDerHeader reads and the element fits in the
// `available` bytes; 0 otherwise (also for a null `element`). A caller that
// holds a certificate of known length checks it with this before handing it
// to a call that takes no length.
std::uint32_t DerElementSize(const std::uint8_t* element, std::size_t available);

}  // namespace platform
