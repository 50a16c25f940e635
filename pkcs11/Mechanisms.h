// SPDX-License-Identifier: Apache-2.0
// What the card can really do, and nothing else: SHA-1 with RSA PKCS#1 v1.5
// signing (host hash, card key), raw PKCS#1 v1.5 signing of a SHA-1
// DigestInfo, PKCS#1 v1.5 decryption with the card's key, and SHA-1 in
// software. The card's key is RSA-1024.
#pragma once

#include <span>

#include "Cryptoki.h"

namespace p11 {

inline constexpr CK_ULONG kKeyBits = 1024;
inline constexpr CK_ULONG kSignatureLength = kKeyBits / 8;

struct MechanismEntry {
    CK_MECHANISM_TYPE type;
    CK_MECHANISM_INFO info;
};

std::span<const MechanismEntry> Mechanisms();
const MechanismEntry* FindMechanism(CK_MECHANISM_TYPE type);

}  // namespace p11
