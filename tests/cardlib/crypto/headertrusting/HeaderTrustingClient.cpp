// SPDX-License-Identifier: Apache-2.0
// A stand-in card client library that trusts a certificate's DER header, as
// an outside library may: its certificate functions read every byte the
// header announces, whatever length they were given, and then answer as if
// all was well (item "item", times 20250101000000, a key of 0x5A bytes).
// Handed a certificate that does not fit in the caller's buffer, they read
// past it (AddressSanitizer reports it). The other entry points are there for
// the binding and do nothing.
#include <cstring>

#include "cpucard_client.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kRsaLength = 128;
constexpr int kTimeItemStart = 21;
constexpr int kTimeItemEnd = 22;

// The whole size its header announces (30 82 hi lo, or a short form), and
// every byte of it read.
unsigned ReadAnnouncedElement(const unsigned char* der) {
    unsigned size = der[1] == 0x82 ? 4u + (der[2] << 8 | der[3]) : 2u + der[1];
    volatile unsigned sum = 0;
    for (unsigned i = 0; i < size; ++i) sum = sum + der[i];
    return size;
}

int Answer(const char* text, int* len, char* value) {
    const int length = static_cast<int>(std::strlen(text));
    if (*len < length) return CPUCARD_E_BUFFER;
    std::memcpy(value, text, static_cast<std::size_t>(length));
    *len = length;
    return 0;
}

}  // namespace

FAKE_EXPORT int CPUCARD_API GetCertInfo(int, const unsigned char* cert, int itemId, int*, int* len,
                                        char* value) {
    ReadAnnouncedElement(cert);
    const bool isTime = itemId == kTimeItemStart || itemId == kTimeItemEnd;
    return Answer(isTime ? "20250101000000" : "item", len, value);
}

FAKE_EXPORT int CPUCARD_API GetUsrPubKey(const unsigned char* cert, unsigned char* key, int* len) {
    ReadAnnouncedElement(cert);
    std::memset(key, 0x5A, kRsaLength);
    *len = kRsaLength;
    return 0;
}

FAKE_EXPORT int CPUCARD_API SoftWare_RSA_Publickey_Encrypt(unsigned char*, const unsigned char*,
                                                           int, const unsigned char*, int, int) {
    return kRsaLength;
}

FAKE_EXPORT int CPUCARD_API SoftWare_CDEA_Encrypt(const unsigned char*, const unsigned char*, int,
                                                  unsigned char*, int*) {
    return CPUCARD_E_CRYPTO;
}

FAKE_EXPORT int CPUCARD_API SoftWare_CDEA_Decrypt(const unsigned char*, const unsigned char*, int,
                                                  unsigned char*, int*) {
    return CPUCARD_E_CRYPTO;
}
