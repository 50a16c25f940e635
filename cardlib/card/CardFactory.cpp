// SPDX-License-Identifier: Apache-2.0
#include "card/CardFactory.h"

#include <new>

#include "card/CosCard300.h"
#include "card/CosCardGeneric.h"

namespace vk {

std::unique_ptr<CosCard> CreateCardObject(int cardType, CardTransport& transport,
                                          std::int32_t handle, const std::uint8_t* atr,
                                          unsigned atrLength, const CardSettings& settings) {
    switch (cardType) {
        case kCardType300:
            return std::unique_ptr<CosCard>(
                new (std::nothrow) CosCard300(transport, handle, atr, atrLength, settings));
        case kCardType400:
            return std::unique_ptr<CosCard>(
                new (std::nothrow) CosCard400(transport, handle, atr, atrLength, settings));
        case kCardType600:
            return std::unique_ptr<CosCard>(
                new (std::nothrow) CosCard600(transport, handle, atr, atrLength, settings));
        default:
            return std::unique_ptr<CosCard>(
                new (std::nothrow) CosCardGeneric(transport, handle, atr, atrLength, settings));
    }
}

}  // namespace vk
