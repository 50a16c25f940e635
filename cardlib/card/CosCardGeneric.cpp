// SPDX-License-Identifier: Apache-2.0
#include "card/CosCardGeneric.h"

#include <algorithm>

#include "card/CosDescriptor.h"
#include "card/StatusWords.h"
#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"
#include "security/RsaBlock.h"

namespace vk {
namespace {

constexpr char kReadCertIdLength[] = "00b0000001";  // byte 0 of the record
constexpr char kReadCertIdRecord[] = "00B00000";    // + Le = L + 1: length byte and record

// Key selector 1 yields a 16-byte result; the rest of the answer is padding.
constexpr std::uint32_t kSelector1ResultLength = 16;

}  // namespace

CosCardGeneric::CosCardGeneric(CardTransport& transport, std::int32_t handle,
                               const std::uint8_t* atr, unsigned atrLength,
                               const CardSettings& settings)
    : CosCard(kGenericDescriptor, transport, handle, atr, atrLength, settings) {}

int CosCardGeneric::ChangePin(const std::uint8_t* oldPin, const std::uint8_t* newPin) {
    if (oldPin == nullptr || newPin == nullptr) return err::kCardBadArgument;
    const char* changePin = Descriptor().changePinTemplate;
    // The base class runs the shared steps and maps the result; the lambda only supplies the plain
    // exchange. With kRefusal, a failed exchange is reported like a card that refused the change.
    return ChangePinWith(
        oldPin, newPin,
        [&](const std::uint8_t* data, std::uint32_t length) {
            return SendApduNoResponse(changePin, data, length);
        },
        ExchangeErrors::kRefusal);
}

int CosCardGeneric::ReadCertId(std::uint8_t* out, std::uint32_t* length) {
    if (handle_ == 0 || out == nullptr || length == nullptr) return err::kCardBadArgument;
    // The PIN comes before the selection, and the selection before both reads, which name no file.
    if (int rc = VerifyBuiltInPin(); rc != err::kOk) return rc;
    if (SelectFile(FileId(kCertIdFileSlot)) != err::kOk) return err::kSelectUserInfoFailed;
    platform::SecretBytes<kResponseCapacity> answer;  // the ID keys the card's records
    std::uint8_t answerLength = kResponseCapacity;
    if (SendApdu(kReadCertIdLength, answer.data(), &answerLength, nullptr, 0) != kSwSuccess ||
        answerLength != 1) {
        return err::kCardStateFailed;
    }
    const std::uint32_t recordLength = answer[0];
    // The caller needs room for L + 1 bytes although only L are delivered: a 16-byte record
    // requires *length of at least 17.
    if (*length < recordLength + 1) return err::kCardBufferTooSmall;
    const auto le = static_cast<std::uint8_t>(recordLength + 1);
    // The first exchange left 1 here; the full capacity must be restored before the variable is
    // used again.
    answerLength = kResponseCapacity;
    if (SendApdu(kReadCertIdRecord, answer.data(), &answerLength, &le, 1) != kSwSuccess ||
        answerLength != recordLength + 1) {
        return err::kCardStateFailed;
    }
    // The second read starts at offset 0 again, so the length byte is skipped.
    std::copy_n(answer.data() + 1, recordLength, out);
    *length = recordLength;
    return err::kOk;
}

int CosCardGeneric::PrivateKeyOperation(int keySelector, const std::uint8_t* input,
                                        std::uint32_t inputLength, std::uint8_t* output,
                                        std::uint32_t* outputLength) {
    if (inputLength != kRsaBlockLength || input == nullptr || output == nullptr ||
        outputLength == nullptr || handle_ == 0) {
        return err::kCardBadArgument;
    }
    const char* command = Descriptor().privateKeyTemplates[keySelector == 1 ? 0 : 1];
    platform::SecretBytes<kResponseCapacity> answer;
    std::uint8_t answerLength = kResponseCapacity;
    if (SendApdu(command, answer.data(), &answerLength, input, inputLength) != kSwSuccess) {
        return err::kRsaDecryptFailed;
    }
    std::uint32_t resultLength = answerLength;
    if (keySelector == 1) {
        if (resultLength < kSelector1ResultLength) return err::kRsaDecryptFailed;
        resultLength = kSelector1ResultLength;
    }
    if (resultLength > *outputLength) return err::kRsaDecryptFailed;
    std::copy_n(answer.data(), resultLength, output);
    *outputLength = resultLength;
    return err::kOk;
}

int CosCardGeneric::PrivateKeyDecrypt(const std::uint8_t* input, std::uint32_t inputLength,
                                      std::uint8_t* output, std::uint32_t* outputLength) {
    return PrivateKeyOperation(2, input, inputLength, output, outputLength);
}

}  // namespace vk
