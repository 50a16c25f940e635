// SPDX-License-Identifier: Apache-2.0
#include "Mechanisms.h"

#include <algorithm>

namespace p11 {
namespace {

// Keeps the one fixed table of mechanisms, which Mechanisms hands out as a view and FindMechanism
// searches by type, giving null for a type not listed. Digests use no key, hence their key sizes
// of 0.
constexpr MechanismEntry kMechanisms[] = {
    {CKM_SHA1_RSA_PKCS, {kKeyBits, kKeyBits, CKF_HW | CKF_SIGN}},
    {CKM_RSA_PKCS, {kKeyBits, kKeyBits, CKF_HW | CKF_SIGN | CKF_DECRYPT}},
    {CKM_SHA_1, {0, 0, CKF_DIGEST}},
};

}  // namespace

std::span<const MechanismEntry> Mechanisms() { return kMechanisms; }

const MechanismEntry* FindMechanism(CK_MECHANISM_TYPE type) {
    const auto* it = std::find_if(std::begin(kMechanisms), std::end(kMechanisms),
                                  [&](const MechanismEntry& entry) { return entry.type == type; });
    return it == std::end(kMechanisms) ? nullptr : it;
}

}  // namespace p11
