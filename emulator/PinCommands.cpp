// SPDX-License-Identifier: Apache-2.0
#include "emulator/PinCommands.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "emulator/DesCipher.h"
#include "emulator/FamilyTraits.h"
#include "platform/SecureWipe.h"

namespace emu {
namespace {

constexpr uint8_t kInsVerify = 0x20;
constexpr uint8_t kInsChangePin = 0x24;
constexpr uint8_t kInsSecuredChangePin = 0x5E;
constexpr size_t kPinFieldLength = 8;  // old and new PIN in a CHANGE PIN
constexpr size_t kChangePinDataLength = 2 * kPinFieldLength;
constexpr size_t kMacLength = 4;

// A presented PIN matches when it is the stored PIN followed by nothing but
// 00 bytes (a host pads a short PIN with its terminating NUL).
bool PinMatches(const uint8_t* stored, size_t storedLength, const uint8_t* presented,
                size_t presentedLength) {
    if (presentedLength < storedLength) return false;
    const bool sameStart = CRYPTO_memcmp(stored, presented, storedLength) == 0;
    const bool zeroTail = std::all_of(presented + storedLength, presented + presentedLength,
                                      [](uint8_t byte) { return byte == 0; });
    return sameStart && zeroTail;
}

// An 8-byte PIN field holds at most the first 8 characters of a longer PIN.
bool PinFieldMatches(const platform::SecretVector& stored, const uint8_t* field) {
    return PinMatches(stored.data(), std::min(stored.size(), kPinFieldLength), field,
                      kPinFieldLength);
}

// One presentation of the user PIN: a right one fills the counter again, a
// wrong one costs a try and ends the verified state. A blocked PIN (no tries
// left) is refused whatever was presented.
uint16_t CountUserPinTry(CardState& card, bool matches) {
    CardMemory& memory = card.memory;
    if (memory.userTriesLeft == 0) return sw::kPinBlocked;
    if (matches) {
        memory.userTriesLeft = card.profile.pins.userTries;
        return sw::kOk;
    }
    card.session.userPinVerified = false;
    --memory.userTriesLeft;
    if (memory.userTriesLeft == 0) return sw::kPinBlocked;
    return static_cast<uint16_t>(sw::kTriesLeft | memory.userTriesLeft);
}

// 00 20 00 8A|04 08 PIN: no retry counter, 6300 when wrong.
Response VerifyBuiltInPin(CardState& card, const Apdu& command) {
    if (command.data.size() != kBuiltInPinLength) return Response::Status(sw::kWrongLength);
    const platform::SecretVector& builtIn = card.profile.pins.builtIn;
    const bool right = CRYPTO_memcmp(builtIn.data(), command.data.data(), builtIn.size()) == 0;
    card.session.builtInPinVerified = right;
    return Response::Status(right ? sw::kOk : sw::kVerificationFailed);
}

// 00 20 00 82|01 Lc PIN, any length.
Response VerifyUserPin(CardState& card, const Apdu& command) {
    if (command.data.empty()) return Response::Status(sw::kWrongLength);
    const platform::SecretVector& pin = card.memory.userPin;
    if (pin.empty()) return Response::Status(sw::kReferenceNotFound);
    const bool matches =
        PinMatches(pin.data(), pin.size(), command.data.data(), command.data.size());
    const uint16_t status = CountUserPinTry(card, matches);
    if (status == sw::kOk) card.session.userPinVerified = true;
    return Response::Status(status);
}

Response Verify(CardState& card, const Apdu& command) {
    if (command.p1 != 0x00) return Response::Status(sw::kWrongP1P2);
    const FamilyTraits& traits = TraitsOf(card.profile.family);
    if (command.p2 == traits.builtInPinReference) return VerifyBuiltInPin(card, command);
    if (command.p2 == traits.userPinReference) return VerifyUserPin(card, command);
    return Response::Status(sw::kReferenceNotFound);
}

// The new PIN of an 8-byte field: its bytes without the trailing 00 bytes.
platform::SecretVector NewPinFromField(const uint8_t* field) {
    size_t length = kPinFieldLength;
    while (length > 0 && field[length - 1] == 0) --length;
    return platform::SecretVector(field, length);
}

// data: old PIN (8) and new PIN (8). The old PIN counts as a try of the
// user PIN; when it is right the new one replaces it.
uint16_t ChangeUserPin(CardState& card, const uint8_t* data) {
    if (card.memory.userPin.empty()) return sw::kReferenceNotFound;
    platform::SecretVector newPin = NewPinFromField(data + kPinFieldLength);
    if (newPin.empty()) return sw::kWrongData;
    const uint16_t status = CountUserPinTry(card, PinFieldMatches(card.memory.userPin, data));
    if (status == sw::kOk) card.memory.userPin = std::move(newPin);
    return status;
}

// 80 24 00 01 10 old(8) new(8).
Response ChangePin(CardState& card, const Apdu& command) {
    if (const auto wrong = CheckShape(command, 0x00, 0x01, kChangePinDataLength)) {
        return Response::Status(*wrong);
    }
    return Response::Status(ChangeUserPin(card, command.data.data()));
}

// ---- secure messaging ----

// The challenge a secured command may use: taken, so that it serves once.
std::vector<uint8_t> TakeChallenge(CardState& card) {
    std::vector<uint8_t> challenge = std::move(card.session.challenge);
    card.session.challenge.clear();
    return challenge;
}

// Session key: the challenge enciphered under the card key.
bool DeriveSessionKey(const platform::SecretVector& cardKey, const std::vector<uint8_t>& challenge,
                      platform::SecretVector* sessionKey) {
    *sessionKey = platform::SecretVector(kDesKeyLength);
    return DesEcb(DesDirection::kEncipher, cardKey.data(), challenge.data(), kDesBlockLength,
                  sessionKey->data());
}

// The last 4 data bytes are the MAC over the header (as sent) and the
// enciphered bytes before them.
bool MacIsRight(const platform::SecretVector& sessionKey, const Apdu& command) {
    const size_t enciphered = command.data.size() - kMacLength;
    std::vector<uint8_t> covered = {command.cla, command.ins, command.p1, command.p2,
                                    static_cast<uint8_t>(command.data.size())};
    covered.insert(covered.end(), command.data.begin(),
                   command.data.begin() + static_cast<long>(enciphered));
    uint8_t mac[kDesBlockLength];
    const bool right = DesCbcMac(sessionKey.data(), covered.data(), covered.size(), mac) &&
                       CRYPTO_memcmp(mac, command.data.data() + enciphered, kMacLength) == 0;
    platform::SecureWipe(mac, sizeof mac);
    return right;
}

// What follows the data in the last block: nothing, or 0x80 and zero bytes.
bool IsBlockPadding(const uint8_t* tail, size_t length) {
    if (length == 0) return true;
    if (length >= kDesBlockLength || tail[0] != kPaddingMarker) return false;
    return std::all_of(tail + 1, tail + length, [](uint8_t byte) { return byte == 0; });
}

// Block string: length byte L, L bytes, then the padding to the end of the
// last block.
bool UnwrapBlockString(const platform::SecretVector& plain, platform::SecretVector* inner) {
    const size_t length = plain[0];
    if (length + 1 > plain.size()) return false;
    const uint8_t* tail = plain.begin() + 1 + length;
    if (!IsBlockPadding(tail, static_cast<size_t>(plain.end() - tail))) return false;
    *inner = platform::SecretVector(plain.begin() + 1, length);
    return true;
}

// The plain data field of a secured command whose MAC is right.
uint16_t OpenSecuredData(const platform::SecretVector& sessionKey, const Apdu& command,
                         platform::SecretVector* inner) {
    if (!MacIsRight(sessionKey, command)) return sw::kSecureMessagingWrong;
    platform::SecretVector plain(command.data.size() - kMacLength);
    if (!DesEcb(DesDirection::kDecipher, sessionKey.data(), command.data.data(), plain.size(),
                plain.data())) {
        return sw::kNoDiagnosis;
    }
    return UnwrapBlockString(plain, inner) ? sw::kOk : sw::kSecureMessagingWrong;
}

bool IsSecuredLength(size_t dataLength) {
    return dataLength >= kDesBlockLength + kMacLength &&
           (dataLength - kMacLength) % kDesBlockLength == 0;
}

// 84 5E 01 82 Lc, enciphered block string of old PIN (8) and new PIN (8),
// MAC (4), under the session key of the last challenge.
Response SecuredChangePin(CardState& card, const Apdu& command) {
    if (command.p1 != 0x01 || command.p2 != 0x82) return Response::Status(sw::kWrongP1P2);
    if (!IsSecuredLength(command.data.size())) return Response::Status(sw::kWrongLength);
    const std::vector<uint8_t> challenge = TakeChallenge(card);
    if (challenge.empty()) return Response::Status(sw::kSecureMessagingWrong);
    const platform::SecretVector& cardKey = card.profile.pins.changeKey;
    if (cardKey.empty()) return Response::Status(sw::kReferenceNotFound);
    platform::SecretVector sessionKey;
    if (!DeriveSessionKey(cardKey, challenge, &sessionKey)) {
        return Response::Status(sw::kNoDiagnosis);
    }
    platform::SecretVector inner;
    const uint16_t opened = OpenSecuredData(sessionKey, command, &inner);
    if (opened != sw::kOk) return Response::Status(opened);
    if (inner.size() != kChangePinDataLength) return Response::Status(sw::kWrongLength);
    return Response::Status(ChangeUserPin(card, inner.data()));
}

}  // namespace

void AddVerifyCommand(CommandTable& table) { table.Add(kInsVerify, {0x00}, Verify); }

void AddPlainPinChange(CommandTable& table) { table.Add(kInsChangePin, {0x80}, ChangePin); }

void AddSecuredPinChange(CommandTable& table) {
    table.Add(kInsSecuredChangePin, {0x84}, SecuredChangePin);
}

}  // namespace emu
