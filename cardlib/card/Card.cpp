// SPDX-License-Identifier: Apache-2.0
#include "card/Card.h"

#include <algorithm>

#include "card/CardTransport.h"
#include "card/CommandApdu.h"
#include "card/StatusWords.h"
#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"

namespace vk {
namespace {

constexpr char kGetChallenge16[] = "0084000010";  // GET CHALLENGE, 16 bytes
constexpr std::uint32_t kChallengeLength = 16;

constexpr StatusRule kChallengeStatus[] = {
    {kSwSuccess, kWholeWord, err::kOk},
    {0x6200, kWholeWord, err::kCardAbsent},
    {0, kAnyResult, err::kGetRandomFailed},
};

}  // namespace

Card::Card(CardTransport& transport, std::int32_t handle, const std::uint8_t* atr,
           unsigned atrLength)
    : transport_(transport), handle_(handle) {
    atr_.Parse(atr, atrLength);  // a card with an unreadable ATR stays unparsed
}

Card::Card(CardTransport& transport) : transport_(transport) {}

int Card::HexToBytes(char* text, std::uint32_t* length) { return HexToBytesInPlace(text, length); }

int Card::Transmit(std::uint8_t commandLength, const std::uint8_t* command,
                   std::uint8_t* responseLength, std::uint8_t* response) {
    if (handle_ == 0) return err::kNoCardHandle;
    if (commandLength == 0 || command == nullptr || response == nullptr ||
        responseLength == nullptr || *responseLength == 0) {
        return err::kCardBadArgument;
    }
    unsigned length = *responseLength;
    const int result = transport_.Exchange(handle_, command, commandLength, response, &length);
    *responseLength = static_cast<std::uint8_t>(length);
    return result;
}

int Card::SendApdu(const char* commandTemplate, std::uint8_t* response,
                   std::uint8_t* responseLength, const std::uint8_t* data,
                   std::uint32_t dataLength) {
    if (response == nullptr || responseLength == nullptr) return err::kCardBadArgument;
    CommandApdu command;
    if (int rc = command.FromTemplate(commandTemplate); rc != err::kOk) return rc;
    // Null data sends the template alone and ignores dataLength. Behind a 5-byte header there is
    // room for 250 data bytes.
    if (data != nullptr) {
        if (int rc = command.Append(data, dataLength); rc != err::kOk) return rc;
    }
    platform::SecretBytes<kResponseCapacity> answer;  // may be a key or a PIN-protected record
    std::uint8_t answerLength = kResponseCapacity;
    const int result = Transmit(command.Length(), command.Bytes(), &answerLength, answer.data());
    if (result != kSwSuccess) return result;
    // The answer lands in a local buffer first, so a caller with room for 8 bytes who gets 16
    // receives the error with its buffer and length untouched.
    if (answerLength > *responseLength) return err::kCardBufferTooSmall;
    std::copy_n(answer.data(), answerLength, response);
    *responseLength = answerLength;
    return kSwSuccess;
}

int Card::SendApduNoResponse(const char* commandTemplate, const std::uint8_t* data,
                             std::uint32_t dataLength) {
    platform::SecretBytes<kResponseCapacity> response;
    // The same capacity as SendApdu's own buffer, so an answer that fits there is not refused as
    // too long here.
    std::uint8_t responseLength = kResponseCapacity;
    return SendApdu(commandTemplate, response.data(), &responseLength, data, dataLength);
}

int Card::GetRandom(std::uint8_t* out, std::uint32_t length) {
    if (handle_ == 0 || out == nullptr || length == 0) return err::kCardBadArgument;
    // Each round fetches 16 bytes: a length of 40 takes 16, 16 and 8, and the rest of the third
    // answer is dropped. If a later round fails, out already holds earlier bytes, so callers must
    // discard it on an error.
    for (std::uint32_t filled = 0; filled < length;) {
        platform::SecretBytes<kResponseCapacity> answer;  // the bytes may become a key
        std::uint8_t answerLength = kResponseCapacity;
        const int result = SendApdu(kGetChallenge16, answer.data(), &answerLength, nullptr, 0);
        if (result != kSwSuccess) return MapStatus(result, kChallengeStatus);
        // A shorter answer would otherwise put bytes into out that the card did not send.
        if (answerLength != kChallengeLength) return err::kGetRandomFailed;
        const std::uint32_t taken = std::min(kChallengeLength, length - filled);
        std::copy_n(answer.data(), taken, out + filled);
        filled += taken;
    }
    return err::kOk;
}

}  // namespace vk
