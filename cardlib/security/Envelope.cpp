// SPDX-License-Identifier: Apache-2.0
#include "security/Envelope.h"

#include <cstring>

#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"
#include "platform/SecureWipe.h"
#include "security/RsaBlock.h"

namespace vk {
namespace {

// Seals data under a fresh session key and opens such envelopes again. Sealing draws the key,
// enciphers it with PublicKeyEncrypt into the first 128 bytes, then pads and enciphers the data
// behind them. Opening runs the other way: the caller's opener recovers the key, the client
// library deciphers the body, and CutAtMarker finds where the data ends. Lengths passed by pointer
// carry a capacity in and a size out.
constexpr std::uint32_t kMaxKeyBlockData = 117;
constexpr std::uint32_t kCdeaBlock = 16;
constexpr std::uint8_t kMarker = '1';
constexpr std::uint8_t kFiller = '0';

// Session keys live only inside one call.
struct SessionKey {
    platform::SecretBytes<kEnvelopeKeyBlockLength> bytes;
    // Capacity on the way into the key-block opener, size of the opened key afterwards; sealing
    // leaves it 0, as its key has a fixed length.
    std::uint32_t length = 0;
};

std::uint32_t PaddedLength(std::uint32_t dataLength) {
    // Rounds up to the next block and adds a whole one when the data already fills its last, so
    // the marker has room: 0 and 15 give 16, 16 gives 32.
    return dataLength - dataLength % kCdeaBlock + kCdeaBlock;
}

// The data ends at the last marker "1" behind index 0, which becomes a NUL.
int CutAtMarker(std::uint8_t* data, std::uint32_t plainLength, std::uint32_t* dataLength) {
    // The test reads i before the decrement, so the scan covers plainLength - 1 down to 1 and is
    // skipped for lengths 0 and 1. Scanning from the back keeps a "1" inside the data: "AB1" is
    // sealed as "AB11" and twelve "0", and the cut falls at index 3.
    for (std::uint32_t i = plainLength; i-- > 1;) {
        if (data[i] == kMarker) {
            data[i] = '\0';
            *dataLength = i;
            return err::kOk;
        }
    }
    return err::kEnvelopeNoMarker;
}

}  // namespace

int PublicKeyEncrypt(ClientLibrary& client, const std::uint8_t* modulus, const std::uint8_t* data,
                     std::uint32_t dataLength, std::uint8_t* output, std::uint32_t* outputLength) {
    if (modulus == nullptr || data == nullptr || output == nullptr || outputLength == nullptr ||
        dataLength == 0 || dataLength > kMaxKeyBlockData ||
        *outputLength < kEnvelopeKeyBlockLength || !IsFullLengthModulus(modulus)) {
        return err::kCardBadArgument;
    }
    platform::SecretBytes<kEnvelopeKeyBlockLength> block;
    if (int rc = PadEncryptionBlock(data, dataLength, block.data(), block.size()); rc != err::kOk) {
        return rc;
    }
    const int rc = client.RsaPublicOperation(modulus, kEnvelopeKeyBlockLength, kPublicExponent,
                                             sizeof kPublicExponent, block.data(), block.size(),
                                             output, *outputLength);
    if (rc == err::kOk) *outputLength = kEnvelopeKeyBlockLength;
    return rc;
}

int SealEnvelope(ClientLibrary& client, const RandomSource& random, const std::uint8_t* modulus,
                 const std::uint8_t* data, std::uint32_t dataLength, std::uint8_t* envelope,
                 std::uint32_t* envelopeLength) {
    // This limit also keeps the rounding in PaddedLength from wrapping around 32 bits.
    if (dataLength > kMaxEnvelopeData) return err::kPadding;
    SessionKey key;
    if (int rc = random(key.bytes.data(), kSessionKeyLength); rc != err::kOk) return rc;
    const std::uint32_t padded = PaddedLength(dataLength);
    if (kEnvelopeKeyBlockLength + static_cast<std::uint64_t>(padded) > *envelopeLength) {
        return err::kOutputTooSmall;
    }
    std::uint32_t keyBlockLength = kEnvelopeKeyBlockLength;
    // The key block is written before the data is moved, so data may overlap the body but must not
    // lie in the first 128 bytes of envelope.
    if (int rc = PublicKeyEncrypt(client, modulus, key.bytes.data(), kSessionKeyLength, envelope,
                                  &keyBlockLength);
        rc != err::kOk) {
        return rc;
    }
    // The padded data is laid out where its ciphertext goes and enciphered in
    // place: no second copy of up to 8 MiB.
    std::uint8_t* body = envelope + kEnvelopeKeyBlockLength;
    std::memmove(body, data, dataLength);
    body[dataLength] = kMarker;
    // With 5 data bytes padded is 16, leaving 10 fillers; with 15 the marker takes the last byte
    // and none follow.
    std::memset(body + dataLength + 1, kFiller, padded - dataLength - 1);
    std::uint32_t cipherLength = padded;
    if (int rc = client.CdeaEncrypt(key.bytes.data(), body, padded, body, &cipherLength);
        rc != err::kOk) {
        return rc;
    }
    *envelopeLength = kEnvelopeKeyBlockLength + cipherLength;
    return err::kOk;
}

int OpenEnvelope(ClientLibrary& client, const KeyBlockOpener& openKeyBlock,
                 const std::uint8_t* envelope, std::uint32_t envelopeLength, std::uint8_t* data,
                 std::uint32_t* dataLength) {
    // An envelope of the key block alone carries no data.
    if (envelopeLength <= kEnvelopeKeyBlockLength) return err::kBadArgument;
    SessionKey key;
    key.length = key.bytes.size();
    if (int rc = openKeyBlock(envelope, kEnvelopeKeyBlockLength, key.bytes.data(), &key.length);
        rc != err::kOk) {
        return rc;
    }
    // Subtracts the opened key's length, not the key block's, so it asks for more than the
    // ciphertext needs: a 144-byte envelope with a 16-byte key requires 128 bytes for 16 of
    // ciphertext.
    if (envelopeLength - key.length > *dataLength) return err::kOutputTooSmall;
    const std::uint32_t cipherLength = envelopeLength - kEnvelopeKeyBlockLength;
    if (cipherLength % kCdeaBlock != 0 || key.length != kSessionKeyLength) {
        return err::kEnvelopeNoMarker;
    }
    // The cipher may write cipherLength bytes (the capacity it is given, which
    // the caller's holds): whatever stops the opening after that, those
    // deciphered bytes are wiped, so no failure leaves plaintext behind.
    std::uint32_t plainLength = cipherLength;
    int rc = client.CdeaDecrypt(key.bytes.data(), envelope + kEnvelopeKeyBlockLength, cipherLength,
                                data, &plainLength);
    if (rc == err::kOk) rc = CutAtMarker(data, plainLength, dataLength);
    if (rc != err::kOk) platform::SecureWipe(data, cipherLength);
    return rc;
}

}  // namespace vk
