// SPDX-License-Identifier: Apache-2.0
// The PIN operations every class shares: the built-in PIN, the user PIN and
// the common steps of a PIN change.
#include <algorithm>

#include "card/CosCard.h"
#include "card/CosDescriptor.h"
#include "card/StatusWords.h"
#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"

namespace vk {
namespace {

constexpr StatusRule kBuiltInPinStatus[] = {
    {kSwSuccess, kWholeWord, err::kOk},
    {0x6200, kWholeWord, err::kCardAbsent},
    {0, kAnyResult, err::kCardInvalid},
};

// Any other status word carries its low four bits (the retry count x of
// 63Cx). Reader errors are no answer of the card and pass unchanged.
constexpr StatusRule kVerifyPinStatus[] = {
    {kSwSuccess, kWholeWord, err::kOk},
    {0x6983, kWholeWord, err::kPinLocked},
    {0, kAnyResult, err::kPinWrong, true},
};

constexpr StatusRule kChangePinStatus[] = {
    {kSwSuccess, kWholeWord, err::kOk},
    {0x6983, kWholeWord, err::kPinLocked},
    {0x63C0, kAllButLowNibble, err::kPinChangeFailed, true},
    {0, kAnyResult, err::kPinChangeFailed},
};

constexpr int kCardIdCapacity = 10;
constexpr std::size_t kCardKeySeedLength = 8;

}  // namespace

int CosCard::VerifyBuiltInPin() {
    if (builtInPinStatus_ != err::kOk) return builtInPinStatus_;
    const int result = SendApduNoResponse(builtInPinCommand_.c_str(), nullptr, 0);
    return MapStatus(result, kBuiltInPinStatus);
}

int CosCard::CheckCard() { return VerifyBuiltInPin(); }

int CosCard::VerifyPin(const std::uint8_t* pin, int pinLength) {
    if (pin == nullptr || pinLength <= 0) return err::kCardBadArgument;
    if (pinLength > kMaxVerifyPinLength) return err::kPinLength;
    if (int rc = VerifyBuiltInPin(); rc != err::kOk) return rc;
    const CommandText header =
        CommandText::WithP3(descriptor_->userPinHeader, static_cast<std::uint8_t>(pinLength));
    const int result =
        SendApduNoResponse(header.c_str(), pin, static_cast<std::uint32_t>(pinLength));
    return IsStatusWord(result) ? MapStatus(result, kVerifyPinStatus) : result;
}

int CosCard::ChangePinWith(const std::uint8_t* oldPin, const std::uint8_t* newPin,
                           const PinChangeSender& send, ExchangeErrors errors) {
    if (int rc = VerifyBuiltInPin(); rc != err::kOk) return rc;
    platform::SecretBytes<2 * kPinLength> data;
    std::copy_n(oldPin, kPinLength, data.data());
    std::copy_n(newPin, kPinLength, data.data() + kPinLength);
    const int result = send(data.data(), static_cast<std::uint32_t>(data.size()));
    if (!IsStatusWord(result) && errors == ExchangeErrors::kPassedOn) return result;
    return MapStatus(result, kChangePinStatus);
}

int CosCard::CardKeySeed(std::uint8_t* seed) {
    platform::SecretBytes<12> id;  // it keys the card's records
    int idLength = kCardIdCapacity;
    if (int rc = atr_.GetCardIdentifier(id.data(), &idLength); rc != err::kOk) return rc;
    if (idLength < static_cast<int>(kCardKeySeedLength)) return err::kUnknownCard;
    std::copy_n(id.data(), kCardKeySeedLength, seed);
    return err::kOk;
}

}  // namespace vk
