// SPDX-License-Identifier: Apache-2.0
// The generic card operating system (every card type code but 300, 400 and
// 600): RSA values big-endian, a plain PIN change, the certificate-ID record
// read in one piece, the private key's padding removed by the card.
#pragma once

#include <cstdint>

#include "card/CosCard.h"

namespace vk {

class CosCardGeneric : public CosCard {
  public:
    CosCardGeneric(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
                   unsigned atrLength, const CardSettings& settings);

    int ChangePin(const std::uint8_t* oldPin, const std::uint8_t* newPin) override;
    // Failures of the reads give 51200 (the select: 51280).
    int ReadCertId(std::uint8_t* out, std::uint32_t* length) override;
    // Key selector 1: the first 16 bytes of the answer; otherwise the whole
    // answer. 51480 when the card refuses or the answer does not fit.
    int PrivateKeyOperation(int keySelector, const std::uint8_t* input, std::uint32_t inputLength,
                            std::uint8_t* output, std::uint32_t* outputLength) override;
    // PrivateKeyOperation with key selector 2, without a PIN.
    int PrivateKeyDecrypt(const std::uint8_t* input, std::uint32_t inputLength,
                          std::uint8_t* output, std::uint32_t* outputLength) override;
};

}  // namespace vk
