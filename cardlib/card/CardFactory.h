// SPDX-License-Identifier: Apache-2.0
// Creates the card object of the class that the card type code chooses.
#pragma once

#include <cstdint>
#include <memory>

#include "card/CosCard.h"

namespace vk {

// 300, 400 and 600 have classes of their own; every other code gets the
// generic class, which keeps its own copy of the settings. Null only when no
// object can be allocated.
std::unique_ptr<CosCard> CreateCardObject(int cardType, CardTransport& transport,
                                          std::int32_t handle, const std::uint8_t* atr,
                                          unsigned atrLength, const CardSettings& settings);

}  // namespace vk
