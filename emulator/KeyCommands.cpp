// SPDX-License-Identifier: Apache-2.0
#include "emulator/KeyCommands.h"

#include "emulator/RsaKey.h"

namespace emu {
namespace {

constexpr uint8_t kInsSignReversed = 0xF2;
constexpr uint8_t kInsPrivateKeyReversed = 0xF8;
constexpr uint8_t kInsSign = 0xC2;
constexpr uint8_t kInsDecipher = 0xC8;
constexpr uint8_t kInsDecipherShort = 0xCE;
constexpr size_t kShortResultLength = 16;  // what 80 CE hands out of the plain data

std::vector<uint8_t> ToVector(const platform::SecretVector& bytes) {
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// The card's key, when it may be used now; else the status word.
struct KeyUse {
    EVP_PKEY* key = nullptr;
    uint16_t sw = sw::kOk;
};

KeyUse KeyAfter(const CardState& card, bool pinVerified) {
    if (!pinVerified) return {nullptr, sw::kSecurityNotSatisfied};
    if (!card.profile.privateKey) return {nullptr, sw::kReferenceNotFound};
    return {card.profile.privateKey.get(), sw::kOk};
}

// PKCS#1 v1.5 signature of a SHA-1 digest, big-endian. Needs the user PIN.
Response SignDigest(const CardState& card, const uint8_t* digest) {
    const KeyUse use = KeyAfter(card, card.session.userPinVerified);
    if (use.key == nullptr) return Response::Status(use.sw);
    platform::SecretVector signature;
    if (!RsaPrivateBlock(use.key, SignatureBlock(digest), &signature)) {
        return Response::Status(sw::kNoDiagnosis);
    }
    return {ToVector(signature), sw::kOk};
}

// The raw private operation on a big-endian block. Needs the built-in PIN;
// a block not below the modulus is wrong data.
uint16_t PrivateOperation(const CardState& card, const std::vector<uint8_t>& block,
                          platform::SecretVector* result) {
    const KeyUse use = KeyAfter(card, card.session.builtInPinVerified);
    if (use.key == nullptr) return use.sw;
    return RsaPrivateBlock(use.key, block, result) ? sw::kOk : sw::kWrongData;
}

// 80 F2 83 00 14 digest (reversed): the signature, reversed.
Response SignReversed(CardState& card, const Apdu& command) {
    if (const auto wrong = CheckShape(command, 0x83, 0x00, kSha1Length)) {
        return Response::Status(*wrong);
    }
    Response answer = SignDigest(card, Reversed(command.data).data());
    answer.data = Reversed(answer.data);
    return answer;
}

// 80 F8 83|84 00 80 block (reversed): the raw result, reversed; the padding
// stays for the host to remove.
Response PrivateKeyReversed(CardState& card, const Apdu& command) {
    if (command.p1 != 0x83 && command.p1 != 0x84) return Response::Status(sw::kWrongP1P2);
    if (const auto wrong = CheckShape(command, command.p1, 0x00, kRsaBlockLength)) {
        return Response::Status(*wrong);
    }
    platform::SecretVector result;
    const uint16_t status = PrivateOperation(card, Reversed(command.data), &result);
    if (status != sw::kOk) return Response::Status(status);
    return {Reversed(result.data(), result.size()), sw::kOk};
}

// 80 C2 00 11 14 digest: the signature.
Response Sign(CardState& card, const Apdu& command) {
    if (const auto wrong = CheckShape(command, 0x00, 0x11, kSha1Length)) {
        return Response::Status(*wrong);
    }
    return SignDigest(card, command.data.data());
}

// Deciphers a PKCS#1 v1.5 encryption block and hands out at most limit bytes
// of its data; a block with other padding is wrong data.
Response DecipherBlock(CardState& card, const Apdu& command, uint8_t p1, uint8_t p2, size_t limit) {
    if (const auto wrong = CheckShape(command, p1, p2, kRsaBlockLength)) {
        return Response::Status(*wrong);
    }
    platform::SecretVector block;
    const uint16_t status = PrivateOperation(card, command.data, &block);
    if (status != sw::kOk) return Response::Status(status);
    Response answer;
    if (!StripEncryptionPadding(block, &answer.data)) return Response::Status(sw::kWrongData);
    if (answer.data.size() > limit) answer.data.resize(limit);
    return answer;
}

// 80 C8 00 21 80 block: the whole plain data.
Response Decipher(CardState& card, const Apdu& command) {
    return DecipherBlock(card, command, 0x00, 0x21, kRsaBlockLength);
}

// 80 CE 60 11 80 block: the first 16 bytes of the plain data.
Response DecipherShort(CardState& card, const Apdu& command) {
    return DecipherBlock(card, command, 0x60, 0x11, kShortResultLength);
}

}  // namespace

void AddReversedKeyCommands(CommandTable& table) {
    table.Add(kInsSignReversed, {0x80}, SignReversed);
    table.Add(kInsPrivateKeyReversed, {0x80}, PrivateKeyReversed);
}

void AddKeyCommands(CommandTable& table) {
    table.Add(kInsSign, {0x80}, Sign);
    table.Add(kInsDecipher, {0x80}, Decipher);
    table.Add(kInsDecipherShort, {0x80}, DecipherShort);
}

}  // namespace emu
