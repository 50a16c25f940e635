// SPDX-License-Identifier: Apache-2.0
// The card client library's certificate functions on input bytes: every
// certificate item, the public key and the check against the configured root
// (the fixtures' root) at a time from the input.
#include <cstdint>

#include "FuzzSupport.h"
#include "cpucard_client.h"

namespace {

// GetUsrPubKey takes no length: it reads the DER header and at most this
// much behind it.
constexpr std::size_t kUnlengthedReadLimit = 8192 + 8;

constexpr int kItems[] = {
    CPUCARD_ITEM_NUMBER,      CPUCARD_ITEM_VALID_FROM,       CPUCARD_ITEM_VALID_TO,
    CPUCARD_ITEM_HOLDER_NAME, CPUCARD_ITEM_ENTERPRISE_NAME,  CPUCARD_ITEM_INSURANCE_NUMBER,
    CPUCARD_ITEM_ID_TYPE,     CPUCARD_ITEM_ACCEPTANCE_POINT, CPUCARD_ITEM_ID_NUMBER,
    CPUCARD_ITEM_CARD_NUMBER, CPUCARD_ITEM_ENTERPRISE_CODE,  CPUCARD_ITEM_ENTERPRISE_TYPE,
    CPUCARD_ITEM_HOLDER_EXTRA};

void ReadItems(const fuzz::Bytes& cert) {
    for (const int item : kItems) {
        char value[512];
        int valueLength = sizeof value;
        if (GetCertInfo(static_cast<int>(cert.size()), cert.data(), item, nullptr, &valueLength,
                        value) == 0 &&
            (valueLength < 0 || valueLength > static_cast<int>(sizeof value))) {
            __builtin_trap();
        }
    }
}

void ReadKey(const fuzz::Bytes& cert) {
    const fuzz::Bytes padded = fuzz::Padded(cert.data(), cert.size(), kUnlengthedReadLimit);
    unsigned char key[256];
    int keyLength = sizeof key;
    if (GetUsrPubKey(padded.data(), key, &keyLength) == 0 && keyLength != 128) __builtin_trap();
}

void Check(const fuzz::Bytes& cert, const char* atTime) {
    const int status = GetCertVerified(0, static_cast<int>(cert.size()), cert.data(), atTime);
    if (status > CPUCARD_CERT_VALID || status < CPUCARD_CERT_ABNORMAL) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseBuildTree();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string atTime = fuzz::TakeText(input, 16);
    const fuzz::Bytes cert = input.ConsumeRemainingBytes<std::uint8_t>();
    ReadItems(cert);
    ReadKey(cert);
    Check(cert, atTime.c_str());
    return 0;
}
