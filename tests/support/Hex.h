// SPDX-License-Identifier: Apache-2.0
// Hex text <-> bytes for test vectors and expected commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/HexText.h"
#include "support/Bytes.h"

namespace test_support {

// Blanks between digits are ignored; throws std::invalid_argument on a
// character that is no hex digit or an odd number of digits.
Bytes FromHex(std::string_view hex);

using HexCase = platform::HexLetters;
using platform::ToHex;

}  // namespace test_support
