// SPDX-License-Identifier: Apache-2.0
// Digital envelopes: the data enciphered under a fresh 16-byte session key
// with the card client library's CDEA cipher, the session key enciphered to
// the recipient's RSA key.
//
//   offset 0    128 bytes  session key in a PKCS#1 v1.5 type-2 block, RSA-enciphered
//   offset 128  P bytes    CDEA ciphertext of: data, "1", then "0" up to a multiple of 16
#pragma once

#include <cstdint>
#include <functional>

#include "security/ClientLibrary.h"
#include "security/RsaBlock.h"

namespace vk {

inline constexpr std::uint32_t kEnvelopeKeyBlockLength = kRsaBlockLength;
inline constexpr std::uint32_t kSessionKeyLength = 16;
inline constexpr std::uint32_t kMaxEnvelopeData = 8u << 20;

// Draws random bytes (the current card's generator).
using RandomSource = std::function<int(std::uint8_t* out, std::uint32_t length)>;
// Opens an RSA key block with the private key (the current card).
using KeyBlockOpener = std::function<int(const std::uint8_t* block, std::uint32_t blockLength,
                                         std::uint8_t* key, std::uint32_t* keyLength)>;

int PublicKeyEncrypt(ClientLibrary& client, const std::uint8_t* modulus, const std::uint8_t* data,
                     std::uint32_t dataLength, std::uint8_t* output, std::uint32_t* outputLength);

int SealEnvelope(ClientLibrary& client, const RandomSource& random, const std::uint8_t* modulus,
                 const std::uint8_t* data, std::uint32_t dataLength, std::uint8_t* envelope,
                 std::uint32_t* envelopeLength);

// The data is followed by a NUL at index *dataLength. A failure after the
// cipher has run wipes what it wrote into data (the envelope's length less
// the key block): no deciphered byte stays in the caller's buffer.
int OpenEnvelope(ClientLibrary& client, const KeyBlockOpener& openKeyBlock,
                 const std::uint8_t* envelope, std::uint32_t envelopeLength, std::uint8_t* data,
                 std::uint32_t* dataLength);

}  // namespace vk
