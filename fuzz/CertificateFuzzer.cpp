// SPDX-License-Identifier: Apache-2.0
// The certificate walk of the card access library's exports: a root and a
// certificate both from the input for the verification, and the input's
// certificate for the public key and the holder fields. No card is needed;
// the card client library is loaded from the build tree.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "vkVeskaApp.h"

namespace {

// Certificate calls that take no length read at most this much behind the
// DER header (the card client library's limit).
constexpr std::size_t kUnlengthedReadLimit = 8192 + 8;

constexpr int kItems[] = {
    VK_CERT_ITEM_NUMBER,      VK_CERT_ITEM_VALID_FROM,       VK_CERT_ITEM_VALID_TO,
    VK_CERT_ITEM_HOLDER_NAME, VK_CERT_ITEM_ENTERPRISE_NAME,  VK_CERT_ITEM_INSURANCE_NUMBER,
    VK_CERT_ITEM_ID_TYPE,     VK_CERT_ITEM_ACCEPTANCE_POINT, VK_CERT_ITEM_ID_NUMBER,
    VK_CERT_ITEM_CARD_NUMBER, VK_CERT_ITEM_ENTERPRISE_CODE,  VK_CERT_ITEM_ENTERPRISE_TYPE,
    VK_CERT_ITEM_HOLDER_EXTRA};

void ReadFields(const fuzz::Bytes& cert) {
    const int length = static_cast<int>(cert.size());
    char info[2048];
    unsigned infoLength = sizeof info;
    if (vkGetUserInfoFromCert(cert.data(), length, info, &infoLength, "||", 2) == 0 &&
        infoLength > sizeof info) {
        __builtin_trap();
    }
    for (const int item : kItems) {
        char value[512];
        unsigned valueLength = sizeof value;
        if (vkGetInfoFromCert(cert.data(), length, item, value, &valueLength) == 0 &&
            valueLength > sizeof value) {
            __builtin_trap();
        }
    }
}

void ReadPublicKey(const fuzz::Bytes& cert) {
    const fuzz::Bytes padded = fuzz::Padded(cert.data(), cert.size(), kUnlengthedReadLimit);
    unsigned char key[256];
    unsigned keyLength = sizeof key;
    if (vkGetPubKeyFromCert(padded.data(), key, &keyLength) == 0 && keyLength != 128) {
        __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseBuildTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool atTime = input.ConsumeBool();
    const std::string when = atTime ? input.ConsumeBytesAsString(14) : std::string();
    const fuzz::Bytes root = fuzz::TakePart(input, 4096);
    const fuzz::Bytes cert = input.ConsumeRemainingBytes<std::uint8_t>();

    vkVerifyCert(root.data(), static_cast<int>(root.size()), cert.data(),
                 static_cast<int>(cert.size()), atTime ? when.c_str() : nullptr);
    ReadFields(cert);
    ReadPublicKey(cert);
    return 0;
}
