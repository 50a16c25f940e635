// SPDX-License-Identifier: Apache-2.0
// Construction of the card objects and the operations no class supports by
// default.
#include "card/CosCard.h"

#include "card/CardSettings.h"
#include "card/CosDescriptor.h"
#include "common/ErrorCodes.h"

namespace vk {

CosCard::CosCard(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
                 unsigned atrLength, const CardSettings& settings)
    : CosCard(kBaseDescriptor, transport, handle, atr, atrLength, settings) {}

CosCard::CosCard(CardTransport& transport)
    : Card(transport), descriptor_(&kBaseDescriptor), settings_(CardSettings::FromTexts({}, {})) {}

CosCard::CosCard(const CosDescriptor& descriptor, CardTransport& transport, std::int32_t handle,
                 const std::uint8_t* atr, unsigned atrLength, const CardSettings& settings)
    : Card(transport, handle, atr, atrLength), descriptor_(&descriptor), settings_(settings) {
    if (*descriptor.builtInPinHeader == '\0') return;
    platform::SecretBytes<kBuiltInPinLength> pin;
    builtInPinStatus_ = settings_.BuiltInPin(&pin);
    if (builtInPinStatus_ == err::kOk) {
        builtInPinCommand_ =
            CommandText::WithHexData(descriptor.builtInPinHeader, pin.data(), pin.size());
    }
}

// The slot is not checked here; callers must keep it inside the descriptor's file table.
std::uint16_t CosCard::FileId(std::size_t slot) const { return descriptor_->fileTable[slot]; }

// This and the following defaults send nothing and leave output buffers and lengths untouched, so
// callers must go by the result.
int CosCard::SendSecure(const char*, const std::uint8_t*, const std::uint8_t*, std::uint32_t) {
    return err::kCardInvalid;
}

int CosCard::ChangePin(const std::uint8_t*, const std::uint8_t*) { return err::kCardInvalid; }

int CosCard::ReadCertId(std::uint8_t*, std::uint32_t*) { return err::kCardInvalid; }

int CosCard::GetCardInfo(std::uint8_t*, std::uint32_t*) { return err::kCardInvalid; }

int CosCard::PrivateKeyOperation(int, const std::uint8_t*, std::uint32_t, std::uint8_t*,
                                 std::uint32_t*) {
    return err::kCardInvalid;
}

int CosCard::PrivateKeyDecrypt(const std::uint8_t*, std::uint32_t, std::uint8_t*, std::uint32_t*) {
    return err::kCardInvalid;
}

// The symmetric operations answer with a different code from the defaults above, so a caller can
// tell the two cases apart.
int CosCard::SymEncrypt(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::uint32_t) {
    return err::kNotSupported;
}

int CosCard::SymDecrypt(const std::uint8_t*, const std::uint8_t*, std::uint8_t*, std::uint32_t) {
    return err::kNotSupported;
}

}  // namespace vk
