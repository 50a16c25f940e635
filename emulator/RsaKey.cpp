// SPDX-License-Identifier: Apache-2.0
#include "emulator/RsaKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/IniFile.h"
#include "platform/SecureWipe.h"

namespace emu {
namespace {

constexpr int kRsaBits = 1024;
constexpr size_t kMinimumPaddingBytes = 8;

// DER prefix of a SHA-1 DigestInfo; the 20 digest bytes follow it. The
// emulator keeps its own copy of this and of the key length on purpose: it
// plays the card against the library under test and must not share its code.
constexpr std::array<uint8_t, 15> kSha1DigestInfoPrefix = {
    0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

struct KeyContextFree {
    void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, KeyContextFree>;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

PrivateKey WrapKey(EVP_PKEY* key) { return PrivateKey(key, EVP_PKEY_free); }

bool IsRsa1024(EVP_PKEY* key) {
    return EVP_PKEY_is_a(key, "RSA") == 1 && EVP_PKEY_get_bits(key) == kRsaBits;
}

}  // namespace

bool ParsePrivateKeyPem(const std::string& pem, PrivateKey* key, std::string* error) {
    // BIO_new_mem_buf takes an int length and treats a negative one as a NUL-terminated string, so
    // a larger size must not reach the cast.
    if (pem.size() > static_cast<size_t>(INT_MAX)) {
        *error = "key file too large";
        return false;
    }
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    EVP_PKEY* parsed =
        bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    if (parsed == nullptr) {
        *error = "no PEM private key";
        return false;
    }
    // Ownership is taken before the key check, so a rejected key is freed on return and *key stays
    // unchanged.
    PrivateKey wrapped = WrapKey(parsed);
    if (!IsRsa1024(parsed)) {
        *error = "not an RSA-1024 key";
        return false;
    }
    *key = std::move(wrapped);
    return true;
}

bool LoadPrivateKeyFile(const std::string& path, PrivateKey* key, std::string* error) {
    std::string pem;
    if (!platform::ReadTextFile(path, &pem, error)) return false;
    const bool ok = ParsePrivateKeyPem(pem, key, error);
    // The text holds the private key, so it is wiped whether or not parsing worked.
    platform::SecureWipe(pem.data(), pem.size());
    if (!ok) *error = path + ": " + *error;
    return ok;
}

bool RsaPrivateBlock(EVP_PKEY* key, const std::vector<uint8_t>& block,
                     platform::SecretVector* result) {
    if (key == nullptr || block.size() != kRsaBlockLength) return false;
    KeyContext context(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    platform::SecretVector out(kRsaBlockLength);
    size_t outLength = out.size();
    // Decrypting with RSA_NO_PADDING is the bare private exponentiation, so it serves signing too.
    // OpenSSL refuses a block not below the modulus, and *result then stays as it was.
    const bool ok =
        context != nullptr && EVP_PKEY_decrypt_init(context.get()) == 1 &&
        EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_NO_PADDING) == 1 &&
        EVP_PKEY_decrypt(context.get(), out.data(), &outLength, block.data(), block.size()) == 1 &&
        outLength == kRsaBlockLength;
    if (!ok) return false;
    *result = std::move(out);
    return true;
}

std::vector<uint8_t> SignatureBlock(const uint8_t* digest) {
    std::vector<uint8_t> block(kRsaBlockLength, 0xFF);
    const size_t infoLength = kSha1DigestInfoPrefix.size() + kSha1Length;
    // The DigestInfo takes 15 + 20 = 35 bytes and starts at 128 - 35 = 93, so the 00 separator
    // sits at 92 and FF fills 2 to 91.
    const size_t infoStart = kRsaBlockLength - infoLength;
    block[0] = 0x00;
    block[1] = 0x01;
    block[infoStart - 1] = 0x00;
    std::copy(kSha1DigestInfoPrefix.begin(), kSha1DigestInfoPrefix.end(),
              block.begin() + static_cast<long>(infoStart));
    std::copy(digest, digest + kSha1Length,
              block.begin() + static_cast<long>(infoStart + kSha1DigestInfoPrefix.size()));
    return block;
}

bool StripEncryptionPadding(const platform::SecretVector& block, std::vector<uint8_t>* data) {
    if (block.size() != kRsaBlockLength || block[0] != 0x00 || block[1] != 0x02) return false;
    const auto separator = std::find(block.begin() + 2, block.end(), 0x00);
    if (separator == block.end()) return false;
    // A first zero at index 9 leaves 7 padding bytes and is refused; at index 10 there are 8, and
    // 117 data bytes follow. A zero at index 127 succeeds with empty data.
    if (static_cast<size_t>(separator - (block.begin() + 2)) < kMinimumPaddingBytes) return false;
    data->assign(separator + 1, block.end());
    return true;
}

std::vector<uint8_t> Reversed(const uint8_t* data, size_t len) {
    return std::vector<uint8_t>(std::reverse_iterator(data + len), std::reverse_iterator(data));
}

std::vector<uint8_t> Reversed(const std::vector<uint8_t>& data) {
    return std::vector<uint8_t>(data.rbegin(), data.rend());
}

}  // namespace emu
