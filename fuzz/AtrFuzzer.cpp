// SPDX-License-Identifier: Apache-2.0
// ATR parsing and card-type detection: any byte string a reader reports as
// the answer to reset, parsed and turned into a card object of the class its
// card type chooses (without any exchange).
#include <cstdint>
#include <cstring>

#include "card/AtrInfo.h"
#include "card/CardFactory.h"
#include "card/CardTransport.h"

namespace {

// A reader side that is never reached: building a card object sends nothing.
class NoTransport final : public vk::CardTransport {
  public:
    int Exchange(std::int32_t, const std::uint8_t*, int, std::uint8_t*, unsigned*) override {
        __builtin_trap();
    }
};

void CheckParsed(const vk::AtrInfo& info, const std::uint8_t* data, std::size_t size) {
    if (info.AtrLength() != size || std::memcmp(info.RawAtr(), data, size) != 0) __builtin_trap();
    // The card classes ask with room for the longest identifier.
    std::uint8_t id[vk::AtrInfo::kCardIdentifierCapacity + 1] = {};
    int idLength = static_cast<int>(sizeof id);
    const int rc = info.GetCardIdentifier(id, &idLength);
    if (rc == 0 &&
        (idLength < 8 || idLength > static_cast<int>(vk::AtrInfo::kCardIdentifierCapacity))) {
        __builtin_trap();
    }
    info.HasQFobMark();
    info.Protocol();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vk::AtrInfo info;
    const int rc = info.Parse(data, static_cast<unsigned>(size));
    if (rc == 0) CheckParsed(info, data, size);
    if (rc != 0 && info.GetCardType() != vk::kCardTypeUnparsed) __builtin_trap();

    NoTransport transport;
    auto card =
        vk::CreateCardObject(info.GetCardType(), transport, 1, data, static_cast<unsigned>(size),
                             vk::CardSettings::FromTexts(vk::kDefaultBuiltInPin, ""));
    if (card == nullptr) __builtin_trap();
    return 0;
}
