// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <cstddef>
#include <cstdint>

namespace emu {

// Card random numbers (GET CHALLENGE, later session keys).
void FillRandom(uint8_t* out, size_t len);

}  // namespace emu
