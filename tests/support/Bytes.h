// SPDX-License-Identifier: Apache-2.0
// The byte strings the test helpers pass around.
#pragma once

#include <cstdint>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

}  // namespace test_support
