// SPDX-License-Identifier: Apache-2.0
// Signing with the card's private key and the transport of RSA values in the
// card's byte order.
#include <algorithm>

#include "card/CosCard.h"
#include "card/CosDescriptor.h"
#include "card/StatusWords.h"
#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"
#include "security/Digest.h"
#include "security/RsaBlock.h"

namespace vk {
namespace {

// Bounds both the scratch copy in SendReversed and the response capacity its caller may announce.
constexpr std::uint8_t kMaxReversedLength = 250;

}  // namespace

// Hashes the data with SHA-1 and leaves the PIN check, the card exchange and the length handling
// to SignHash. In both methods *signatureLength holds the buffer's capacity on entry and the
// signature's length after success.
int CosCard::SignData(const std::uint8_t* data, std::uint32_t dataLength, std::uint8_t* signature,
                      std::uint32_t* signatureLength, const std::uint8_t* pin) {
    if (handle_ == 0 || data == nullptr || dataLength == 0 || signature == nullptr ||
        signatureLength == nullptr || *signatureLength == 0 || pin == nullptr) {
        return err::kCardBadArgument;
    }
    std::uint8_t digest[kResponseCapacity];
    std::uint32_t digestLength = sizeof digest;
    if (Sha1(data, dataLength, digest, &digestLength) != 0) return err::kDigestFailed;
    return SignHash(digest, digestLength, signature, signatureLength, pin);
}

int CosCard::SignHash(const std::uint8_t* digest, std::uint32_t digestLength,
                      std::uint8_t* signature, std::uint32_t* signatureLength,
                      const std::uint8_t* pin) {
    if (descriptor_->signTemplate == nullptr) return err::kCardInvalid;
    if (handle_ == 0 || digest == nullptr || digestLength != kSha1Length || signature == nullptr ||
        signatureLength == nullptr || *signatureLength == 0 || pin == nullptr) {
        return err::kCardBadArgument;
    }
    if (int rc = VerifyPin(pin, kPinLength); rc != err::kOk) return rc;
    std::uint8_t answer[kResponseCapacity];
    std::uint8_t answerLength = kResponseCapacity;
    if (ExchangeRsaValue(descriptor_->signTemplate, digest, digestLength, answer, &answerLength) !=
            err::kOk ||
        answerLength != kRsaBlockLength) {
        return err::kSignFailed;
    }
    if (*signatureLength < answerLength) return err::kCardBufferTooSmall;
    std::copy_n(answer, answerLength, signature);
    *signatureLength = answerLength;
    return err::kOk;
}

int CosCard::ExchangeRsaValue(const char* commandTemplate, const std::uint8_t* data,
                              std::uint32_t dataLength, std::uint8_t* answer,
                              std::uint8_t* answerLength) {
    if (descriptor_->rsaByteOrder == RsaByteOrder::kLittleEndian) {
        return SendReversed(commandTemplate, answer, answerLength, data, dataLength);
    }
    const int result = SendApdu(commandTemplate, answer, answerLength, data, dataLength);
    // On this path a refusal keeps the card's own word, so 0x6983 comes back as 27011, while
    // SendReversed folds it into kSignFailed.
    return result == kSwSuccess ? err::kOk : result;
}

// Bytes 01 02 03 go to the card as 03 02 01, and its answer is turned round the same way before it
// reaches the caller.
int CosCard::SendReversed(const char* commandTemplate, std::uint8_t* response,
                          std::uint8_t* responseLength, const std::uint8_t* data,
                          std::uint32_t dataLength) {
    if (commandTemplate == nullptr || response == nullptr || responseLength == nullptr ||
        data == nullptr || dataLength == 0 || *responseLength == 0 ||
        *responseLength > kMaxReversedLength) {
        return err::kCardBadArgument;
    }
    platform::SecretBytes<kMaxReversedLength> reversed;
    std::uint32_t reversedLength = reversed.size();
    if (ReverseBytes(data, dataLength, reversed.data(), &reversedLength) != 0) {
        return err::kByteReverseFailed;
    }
    platform::SecretBytes<kResponseCapacity> answer;
    std::uint8_t answerLength = kResponseCapacity;
    if (SendApdu(commandTemplate, answer.data(), &answerLength, reversed.data(), reversedLength) !=
        kSwSuccess) {
        return err::kSignFailed;
    }
    // Compares the caller's capacity with the real answer length before response is written;
    // *responseLength changes only on success.
    if (*responseLength < answerLength) return err::kCardBufferTooSmall;
    std::uint32_t outLength = *responseLength;
    if (ReverseBytes(answer.data(), answerLength, response, &outLength) != 0) {
        return err::kByteReverseFailed;
    }
    *responseLength = answerLength;
    return err::kOk;
}

}  // namespace vk
