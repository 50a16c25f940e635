// Hex text <-> bytes for test vectors and expected commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "support/Bytes.h"

namespace test_support {

// Blanks between digits are ignored; throws std::invalid_argument on a
// character that is no hex digit or an odd number of digits.
Bytes FromHex(std::string_view hex);

enum class HexCase { kUpper, kLower };
// Two digits a byte, no separators.
std::string ToHex(const std::uint8_t* data, std::size_t length, HexCase letters = HexCase::kUpper);
inline std::string ToHex(const Bytes& bytes, HexCase letters = HexCase::kUpper) {
    return ToHex(bytes.data(), bytes.size(), letters);
}

}  // namespace test_support
