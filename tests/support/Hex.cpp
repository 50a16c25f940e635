// SPDX-License-Identifier: Apache-2.0
#include "support/Hex.h"

#include <stdexcept>

namespace test_support {

// Drops spaces before decoding, so "00 A4" and "00A4" give the same two bytes, and checks for an
// odd count before halving would lose a digit.
Bytes FromHex(std::string_view hex) {
    std::string digits;
    for (char c : hex) {
        if (c != ' ') digits += c;
    }
    if (digits.size() % 2 != 0) throw std::invalid_argument("odd hex length in test data");
    Bytes bytes(digits.size() / 2);
    if (!platform::DecodeHex(digits.data(), bytes.size(), bytes.data())) {
        throw std::invalid_argument("bad hex digit in test data");
    }
    return bytes;
}

}  // namespace test_support
