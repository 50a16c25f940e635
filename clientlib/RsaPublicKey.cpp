// SPDX-License-Identifier: Apache-2.0
#include "RsaPublicKey.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <mutex>

#include "OpenSslPointers.h"
#include "ResultCodes.h"
#include "platform/SecretBuffer.h"
#include "security/Digest.h"
#include "security/RsaBlock.h"

namespace client {
namespace {

BignumPtr FromBytes(const std::uint8_t* bytes, std::size_t length) {
    return BignumPtr(BN_bin2bn(bytes, static_cast<int>(length), nullptr));
}

// The PKCS#1 v1.5 block that a valid signature of the digest opens to.
int ExpectedSignatureBlock(const std::uint8_t* digest, std::uint8_t* block) {
    std::uint8_t digestInfo[vk::kDigestInfoLength];
    std::uint32_t digestInfoLength = sizeof digestInfo;
    std::uint32_t blockLength = kRsaBlockLength;
    if (vk::BuildDigestInfo(vk::kDigestAlgorithmSha1, digest, digestInfo, &digestInfoLength) != 0 ||
        vk::PadSignatureBlock(digestInfo, digestInfoLength, kRsaBlockLength, block, &blockLength) !=
            0) {
        return kCryptoFailure;
    }
    return kOk;
}

// Verifying several signatures of one key is the usual case (a server's or a
// root's key): the modulus and its Montgomery form are kept and built again
// only when another modulus comes. Callers may come from several threads.
class ModulusCache {
  public:
    // The cached modulus for these bytes; null when OpenSSL fails.
    const BIGNUM* Modulus(const std::uint8_t* modulus, BN_CTX* context) {
        if (n_ != nullptr && std::equal(modulus, modulus + kRsaBlockLength, bytes_))
            return n_.get();
        n_ = FromBytes(modulus, kRsaBlockLength);
        mont_.reset(BN_MONT_CTX_new());
        if (n_ == nullptr || mont_ == nullptr || !BN_is_odd(n_.get()) || BN_is_one(n_.get()) ||
            BN_MONT_CTX_set(mont_.get(), n_.get(), context) != 1) {
            n_.reset();
            return nullptr;
        }
        std::copy(modulus, modulus + kRsaBlockLength, bytes_);
        return n_.get();
    }
    BN_MONT_CTX* Montgomery() const { return mont_.get(); }

  private:
    std::uint8_t bytes_[kRsaBlockLength] = {};
    BignumPtr n_;
    MontCtxPtr mont_;
};

std::mutex modulusCacheMutex;
ModulusCache modulusCache;

}  // namespace

int RawPublicOperation(std::uint8_t* block, const std::uint8_t* exponent,
                       std::size_t exponentLength, const std::uint8_t* modulus) {
    if (block == nullptr || exponent == nullptr || modulus == nullptr || exponentLength == 0 ||
        exponentLength > kMaxExponentLength) {
        return kBadArgument;
    }
    const BnCtxPtr context(BN_CTX_new());
    const BignumPtr e = FromBytes(exponent, exponentLength);
    const BignumPtr base = FromBytes(block, kRsaBlockLength);
    const BignumPtr result(BN_new());
    if (context == nullptr || e == nullptr || base == nullptr || result == nullptr) {
        return kCryptoFailure;
    }
    if (!vk::IsFullLengthModulus(modulus)) return kUnusableKey;
    // A block at or above the modulus is not reduced: s and s + n would both
    // open to the same block, so an altered signature would verify.
    if (!vk::IsBelowModulus(block, modulus)) return kBadArgument;
    const std::lock_guard<std::mutex> lock(modulusCacheMutex);
    const BIGNUM* n = modulusCache.Modulus(modulus, context.get());
    if (n == nullptr) return kBadArgument;
    if (BN_mod_exp_mont(result.get(), base.get(), e.get(), n, context.get(),
                        modulusCache.Montgomery()) != 1 ||
        BN_bn2binpad(result.get(), block, kRsaBlockLength) != static_cast<int>(kRsaBlockLength)) {
        return kCryptoFailure;
    }
    return kOk;
}

int CertificateModulus(X509* certificate, std::uint8_t* modulus) {
    const EVP_PKEY* key = X509_get0_pubkey(certificate);
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) return kUnusableKey;
    BIGNUM* rawN = nullptr;
    BIGNUM* rawE = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &rawN);
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &rawE);
    const BignumPtr n(rawN);
    const BignumPtr e(rawE);
    if (n == nullptr || e == nullptr || !BN_is_word(e.get(), vk::kPublicExponentValue) ||
        BN_num_bits(n.get()) != static_cast<int>(8 * kRsaBlockLength) ||
        BN_bn2binpad(n.get(), modulus, kRsaBlockLength) != static_cast<int>(kRsaBlockLength)) {
        return kUnusableKey;
    }
    return kOk;
}

int Sha1(const std::uint8_t* data, std::size_t length, Sha1Digest* digest) {
    return vk::Sha1Bytes(data, length, digest->data()) ? kOk : kCryptoFailure;
}

int VerifyDigestSignature(const std::uint8_t* modulus, const std::uint8_t* digest,
                          const std::uint8_t* signature) {
    std::uint8_t expected[kRsaBlockLength];
    if (int rc = ExpectedSignatureBlock(digest, expected); rc != kOk) return rc;
    std::uint8_t opened[kRsaBlockLength];
    std::copy_n(signature, kRsaBlockLength, opened);
    const int rc =
        RawPublicOperation(opened, vk::kPublicExponent, sizeof vk::kPublicExponent, modulus);
    if (rc == kCryptoFailure || rc == kUnusableKey) return rc;
    if (rc != kOk || CRYPTO_memcmp(opened, expected, kRsaBlockLength) != 0)
        return kSignatureMismatch;
    return kOk;
}

int EncryptForKey(const std::uint8_t* modulus, const std::uint8_t* data, std::size_t length,
                  std::uint8_t* out) {
    if (length == 0 || length > vk::kMaxEncryptionPayload) return kBadArgument;
    platform::SecretBytes<kRsaBlockLength> block;
    if (vk::PadEncryptionBlock(data, static_cast<std::uint32_t>(length), block.data(),
                               kRsaBlockLength) != 0) {
        return kCryptoFailure;
    }
    const int rc =
        RawPublicOperation(block.data(), vk::kPublicExponent, sizeof vk::kPublicExponent, modulus);
    if (rc == kOk) std::copy_n(block.data(), kRsaBlockLength, out);
    return rc;
}

}  // namespace client
