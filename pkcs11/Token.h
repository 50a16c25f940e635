// SPDX-License-Identifier: Apache-2.0
// What the module knows of the card in a slot: read once per card (the
// certificates, the certificate ID, the identifier and family), the objects
// made from it, and the PIN counter the card last reported.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Cryptoki.h"

namespace vk {
class CosCard;
}

namespace p11 {

using Bytes = std::vector<std::uint8_t>;

// One object of the token: its class and its attributes as bytes.
struct Attribute {
    CK_ATTRIBUTE_TYPE type;
    Bytes value;
};
struct TokenObject {
    CK_OBJECT_HANDLE handle;
    bool isPrivate;
    std::vector<Attribute> attributes;
    const Attribute* Find(CK_ATTRIBUTE_TYPE type) const;
};

// The labels that tell the objects apart (docs/pkcs11.md gives them with
// the PKCS#11 URL parts that pick them).
inline constexpr char kSigningCertLabel[] = "signing-cert";
inline constexpr char kEncryptionCertLabel[] = "encryption-cert";
inline constexpr char kKeyLabel[] = "holder-key";

// The PIN state the card told last (it tells its tries only on a refusal).
enum class PinState { kUnknown, kCountLow, kFinalTry, kLocked };

struct Token {
    std::string label;   // holder name and certificate ID
    std::string serial;  // card identifier in hex
    std::string model;   // card family
    Bytes signingCert;
    Bytes encryptionCert;
    std::vector<TokenObject> objects;
    PinState pin = PinState::kUnknown;
};

// Reads the token of the opened card; objects get handles from
// firstHandle on. CKR_OK, CKR_DEVICE_ERROR when the card cannot be read,
// CKR_TOKEN_NOT_RECOGNIZED when its certificates are not usable.
CK_RV ReadToken(vk::CosCard& card, CK_OBJECT_HANDLE firstHandle, Token* token);

}  // namespace p11
