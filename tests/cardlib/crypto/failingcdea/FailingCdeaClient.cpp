// SPDX-License-Identifier: Apache-2.0
// A stand-in card client library whose CDEA cipher fails, for the envelope
// tests: a real cipher cannot be made to fail on the envelope's well-formed
// input. It first fills its output with 'P' (what it would have deciphered),
// then the first key byte chooses the failure: 0 an error result (with *len
// left as it was), 1 success with one block fewer than it was given. The RSA
// operation leaves the block as it is; nothing else is used.
#include <cstring>

#include "cpucard_client.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kBlockLength = 16;
constexpr int kRsaLength = 128;

constexpr unsigned char kWrittenByte = 'P';

int FailingCipher(const unsigned char* key, int inputLength, unsigned char* output, int* len) {
    std::memset(output, kWrittenByte, static_cast<std::size_t>(inputLength));
    if (key[0] == 0) return CPUCARD_E_CRYPTO;
    *len = inputLength - kBlockLength;
    return 0;
}

}  // namespace

FAKE_EXPORT int CPUCARD_API GetCertInfo(int, const unsigned char*, int, int*, int*, char*) {
    return CPUCARD_E_CERTIFICATE;
}

FAKE_EXPORT int CPUCARD_API GetUsrPubKey(const unsigned char*, unsigned char*, int*) {
    return CPUCARD_E_CERTIFICATE;
}

FAKE_EXPORT int CPUCARD_API SoftWare_RSA_Publickey_Encrypt(unsigned char*, const unsigned char*,
                                                           int, const unsigned char*, int, int) {
    return kRsaLength;
}

FAKE_EXPORT int CPUCARD_API SoftWare_CDEA_Encrypt(const unsigned char* key, const unsigned char*,
                                                  int inputLength, unsigned char* output,
                                                  int* len) {
    return FailingCipher(key, inputLength, output, len);
}

FAKE_EXPORT int CPUCARD_API SoftWare_CDEA_Decrypt(const unsigned char* key, const unsigned char*,
                                                  int inputLength, unsigned char* output,
                                                  int* len) {
    return FailingCipher(key, inputLength, output, len);
}
