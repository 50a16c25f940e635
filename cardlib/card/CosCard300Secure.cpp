// SPDX-License-Identifier: Apache-2.0
// Secure messaging of the 300 family and the PIN change that uses it.
//
// A secured command: header with P3 = E + 4, the data field as E enciphered
// bytes, a 4-byte MAC. The data field is the byte L, the L data bytes, 0x80
// and zeros up to a multiple of 8 (when L + 1 is already a multiple of 8 the
// 0x80 is left off), enciphered with single DES (ECB) under the session key.
// The MAC is the DES-CBC MAC (see security/Des.h) of header and enciphered
// data under the same key. The session key is the card's 8-byte challenge
// enciphered with the key the caller names; for the PIN change that is the
// card key: the first 8 bytes of the card identifier enciphered under the
// pinChangeMasterKey setting.
#include <algorithm>

#include "card/CardSettings.h"
#include "card/CosCard300.h"
#include "card/CosDescriptor.h"
#include "card/StatusWords.h"
#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"
#include "security/Des.h"

namespace vk {
namespace {

constexpr char kGetChallenge8[] = "0084000008";
constexpr std::uint8_t kChallengeLength = 8;
constexpr std::uint32_t kMacLength = 4;

// 5 header bytes + E + 4 MAC bytes must stay within 255: E at most 240, so
// L + 1 at most 240.
constexpr std::uint32_t kMaxSecuredData = 239;
constexpr std::size_t kMaxEncipheredLength = 240;

constexpr StatusRule kChallengeStatus[] = {
    {kSwSuccess, kWholeWord, err::kOk},
    {0x6200, kWholeWord, err::kCardAbsent},
    {0, kAnyResult, err::kGetRandomFailed},
};

// The length of the enciphered data field for L data bytes.
std::uint32_t EncipheredLength(std::uint32_t dataLength) {
    const std::uint32_t withLength = dataLength + 1;
    return withLength % kDesBlockLength == 0 ? withLength
                                             : (withLength / kDesBlockLength + 1) * kDesBlockLength;
}

}  // namespace

int CosCard300::OpenSession(const std::uint8_t* key, std::uint8_t* sessionKey) {
    platform::SecretBytes<kResponseCapacity> challenge;
    std::uint8_t challengeLength = kResponseCapacity;
    const int result = SendApdu(kGetChallenge8, challenge.data(), &challengeLength, nullptr, 0);
    if (result != kSwSuccess) return MapStatus(result, kChallengeStatus);
    if (challengeLength != kChallengeLength) return err::kGetRandomFailed;
    if (DesEncrypt(challenge.data(), sessionKey, key) != 0) return err::kEncipherFailed;
    return err::kOk;
}

int CosCard300::SendSecure(const char* headerTemplate, const std::uint8_t* key,
                           const std::uint8_t* data, std::uint32_t dataLength) {
    if (headerTemplate == nullptr || key == nullptr) return err::kCardBadArgument;
    if (data == nullptr) dataLength = 0;
    if (dataLength > kMaxSecuredData) return err::kCardBadArgument;
    CommandApdu command;
    if (int rc = command.FromTemplate(headerTemplate); rc != err::kOk) return rc;
    if (command.Length() != CommandApdu::kHeaderLength) return err::kCardBadArgument;

    platform::SecretBytes<kDesKeyLength> sessionKey;
    if (int rc = OpenSession(key, sessionKey.data()); rc != err::kOk) return rc;

    std::uint32_t enciphered = 0;
    if (dataLength > 0) {
        platform::SecretBytes<kMaxEncipheredLength + kDesBlockLength> field;
        field[0] = static_cast<std::uint8_t>(dataLength);
        std::copy_n(data, dataLength, field.data() + 1);
        field[dataLength + 1] = 0x80;
        enciphered = EncipheredLength(dataLength);
        if (DesEncryptEcb(field.data(), enciphered, field.data(), sessionKey.data()) != 0 ||
            command.Append(field.data(), enciphered) != err::kOk) {
            return err::kEncipherFailed;
        }
    }
    command.SetP3(static_cast<std::uint8_t>(enciphered + kMacLength));

    std::uint8_t mac[kDesBlockLength];
    if (DesMac(command.Bytes(), command.Length(), sessionKey.data(), mac) != 0 ||
        command.Append(mac, kMacLength) != err::kOk) {
        return err::kComputeMacFailed;
    }
    platform::SecretBytes<kResponseCapacity> response;
    std::uint8_t responseLength = kResponseCapacity;
    return Transmit(command.Length(), command.Bytes(), &responseLength, response.data());
}

int CosCard300::DeriveCardKey(std::uint8_t* cardKey) {
    platform::SecretBytes<kDesKeyLength> seed;
    if (int rc = CardKeySeed(seed.data()); rc != err::kOk) return rc;
    platform::SecretBytes<kMasterKeyLength> masterKey;
    if (int rc = Settings().PinChangeMasterKey(&masterKey); rc != err::kOk) return rc;
    if (DesEncrypt(seed.data(), cardKey, masterKey.data()) != 0) return err::kEncipherFailed;
    return err::kOk;
}

int CosCard300::ChangePin(const std::uint8_t* oldPin, const std::uint8_t* newPin) {
    if (oldPin == nullptr || newPin == nullptr) return err::kCardBadArgument;
    platform::SecretBytes<kDesKeyLength> cardKey;
    if (int rc = DeriveCardKey(cardKey.data()); rc != err::kOk) return rc;
    const char* changePin = Descriptor().changePinTemplate;
    return ChangePinWith(
        oldPin, newPin,
        [&](const std::uint8_t* data, std::uint32_t length) {
            return SendSecure(changePin, cardKey.data(), data, length);
        },
        ExchangeErrors::kPassedOn);
}

}  // namespace vk
