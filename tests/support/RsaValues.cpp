// SPDX-License-Identifier: Apache-2.0
#include "support/RsaValues.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/rsa.h>

namespace test_support {
namespace {

// Builds signature values above the modulus that keep the modulus's length. A key is drawn until
// its padded modulus starts low enough, the modulus is added to a signature, and OpenSSL gives the
// verdict to compare with. An empty result marks a value that does not fit.
constexpr int kRsaLength = 128;
constexpr unsigned char kHighestTopByte = 0xC0;

}  // namespace

Bytes PaddedModulus(EVP_PKEY* key) {
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    Bytes bytes(kRsaLength);
    const bool fits = n != nullptr && BN_bn2binpad(n, bytes.data(), kRsaLength) == kRsaLength;
    BN_free(n);
    return fits ? bytes : Bytes{};
}

PkeyPtr KeyWithRoomAboveModulus() {
    for (;;) {
        PkeyPtr key(EVP_RSA_gen(8 * kRsaLength));
        // A failed generation returns the null key; retrying it could loop forever.
        if (!key) return key;
        const Bytes modulus = PaddedModulus(key.get());
        if (!modulus.empty() && modulus[0] <= kHighestTopByte) return key;
    }
}

Bytes PlusModulus(const Bytes& signature, const Bytes& modulus) {
    if (signature.size() != kRsaLength || modulus.size() != kRsaLength) return {};
    Bytes sum(kRsaLength);
    unsigned carry = 0;
    // Adds from the last byte upwards: F0 + 20 is 110, so 10 is stored and 1 carried.
    for (int i = kRsaLength - 1; i >= 0; --i) {
        carry += unsigned{signature[i]} + modulus[i];
        sum[i] = static_cast<unsigned char>(carry);
        carry >>= 8;
    }
    // A carry left over would need a 129th byte.
    return carry == 0 ? sum : Bytes{};
}

bool OpenSslVerifiesSha1(EVP_PKEY* key, const Bytes& data, const Bytes& signature) {
    const MdCtxPtr ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(),
                            data.size()) == 1;
}

}  // namespace test_support
