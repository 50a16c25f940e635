// SPDX-License-Identifier: Apache-2.0
#include "DifferentialSupport.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace diff {
namespace {

// All draws come from one engine: Pick takes them from Random, and RandomBytes, OneIn, AnyPoolKey,
// OtherPoolKey and Mutated go through Pick. A replay therefore needs the same order of calls as
// well as the same seed, since one extra draw shifts all that follow. The key pool is filled by
// OpenSSL's own generator, so a seed replays which key is picked but not its modulus. Sign and
// Modulus answer a failure with empty bytes, PublicKeyFromModulus and ParseCertificate with a null
// handle.
constexpr std::size_t kRsaLength = 128;
constexpr unsigned kRsaBits = 1024;

std::uint64_t ChooseSeed() {
    // An empty variable counts as unset.
    if (const char* text = std::getenv("VESKA_DIFF_SEED"); text != nullptr && *text != '\0') {
        // Base 0 takes decimal, 0x hexadecimal and leading-zero octal, so the printed decimal seed
        // can be pasted back.
        return std::strtoull(text, nullptr, 0);
    }
    // Each call yields 32 bits; the first is shifted into the upper half to fill 64.
    return std::random_device{}() * 0x100000000ull + std::random_device{}();
}

struct SeededRandom {
    // Must stay declared before engine: members are initialised in declaration order, and the
    // engine is built from the seed.
    std::uint64_t seed = ChooseSeed();
    std::mt19937_64 engine{seed};
    SeededRandom() {
        std::printf("differential checks: seed %llu (VESKA_DIFF_SEED=%llu replays it)\n",
                    static_cast<unsigned long long>(seed), static_cast<unsigned long long>(seed));
        // Flushed at once so that the seed is still on record if a later check crashes the
        // program.
        std::fflush(stdout);
    }
};

SeededRandom& Source() {
    static SeededRandom source;
    return source;
}

using BnPtr = fixtures::BignumPtr;

}  // namespace

std::mt19937_64& Random() { return Source().engine; }
std::uint64_t Seed() { return Source().seed; }

// low must not exceed high; the distribution is undefined otherwise.
std::size_t Pick(std::size_t low, std::size_t high) {
    return std::uniform_int_distribution<std::size_t>(low, high)(Random());
}

Bytes RandomBytes(std::size_t count) {
    Bytes bytes(count);
    for (auto& byte : bytes) byte = static_cast<std::uint8_t>(Pick(0, 255));
    return bytes;
}

bool OneIn(std::size_t denominator) { return Pick(1, denominator) == 1; }

EVP_PKEY* PoolKey(std::size_t index) {
    // Built on the first call and kept until the program ends; callers borrow the pointers and
    // must not free them.
    static const std::array<PkeyPtr, kPoolSize> pool = [] {
        std::array<PkeyPtr, kPoolSize> keys;
        for (auto& key : keys) key.reset(EVP_RSA_gen(kRsaBits));
        return keys;
    }();
    // Indexes wrap around: with six keys, 7 gives key 1.
    return pool[index % kPoolSize].get();
}

EVP_PKEY* AnyPoolKey() { return PoolKey(Pick(0, kPoolSize - 1)); }

EVP_PKEY* OtherPoolKey(EVP_PKEY* key) {
    // Draws again while the same key comes up, so the number of draws varies. A key from outside
    // the pool accepts the first draw.
    for (;;) {
        if (EVP_PKEY* other = AnyPoolKey(); other != key) return other;
    }
}

Bytes Modulus(EVP_PKEY* key) {
    // Null on entry makes OpenSSL allocate the number, which the handle below then owns.
    BIGNUM* n = nullptr;
    EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n);
    const BnPtr owned(n);
    Bytes bytes(kRsaLength);
    // Pads with leading zeros to 128 bytes, and fails for a modulus that needs more.
    const bool fits = n != nullptr && BN_bn2binpad(n, bytes.data(), kRsaLength) == kRsaLength;
    return fits ? bytes : Bytes{};
}

PkeyPtr PublicKeyFromModulus(const Bytes& modulus) {
    const BnPtr n(BN_bin2bn(modulus.data(), static_cast<int>(modulus.size()), nullptr));
    const BnPtr e(BN_new());
    OSSL_PARAM_BLD* builder = OSSL_PARAM_BLD_new();
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    OSSL_PARAM* params = nullptr;
    EVP_PKEY* key = nullptr;
    // The chain stops at the first failure and leaves key null. n and e must outlive the
    // conversion to params, because the builder only refers to them until then.
    if (n && e && builder != nullptr && ctx != nullptr && BN_set_word(e.get(), RSA_F4) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_N, n.get()) == 1 &&
        OSSL_PARAM_BLD_push_BN(builder, OSSL_PKEY_PARAM_RSA_E, e.get()) == 1 &&
        (params = OSSL_PARAM_BLD_to_param(builder)) != nullptr &&
        EVP_PKEY_fromdata_init(ctx) == 1) {
        EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_PUBLIC_KEY, params);
    }
    // These free calls accept null, so one exit serves success and failure alike.
    OSSL_PARAM_free(params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_BLD_free(builder);
    return PkeyPtr(key);
}

Bytes Sign(EVP_PKEY* key, const Bytes& data, const EVP_MD* digest) {
    const test_support::MdCtxPtr ctx(EVP_MD_CTX_new());
    Bytes signature(512);
    // Holds the buffer size going in and the signature size coming out, 128 for a pool key.
    std::size_t length = signature.size();
    const bool ok =
        ctx &&
        EVP_DigestSignInit(ctx.get(), nullptr, digest != nullptr ? digest : EVP_sha1(), nullptr,
                           key) == 1 &&
        EVP_DigestSign(ctx.get(), signature.data(), &length, data.data(), data.size()) == 1;
    signature.resize(ok ? length : 0);
    return signature;
}

bool OpenSslVerifiesData(EVP_PKEY* key, const Bytes& data, const Bytes& signature) {
    const test_support::MdCtxPtr ctx(EVP_MD_CTX_new());
    return key != nullptr && ctx &&
           EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, key) == 1 &&
           EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(),
                            data.size()) == 1;
}

bool OpenSslVerifiesDigest(EVP_PKEY* key, const Bytes& digest, const Bytes& signature) {
    if (key == nullptr) return false;
    const test_support::PkeyCtxPtr ctx(EVP_PKEY_CTX_new(key, nullptr));
    return ctx && EVP_PKEY_verify_init(ctx.get()) == 1 &&
           EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) == 1 &&
           EVP_PKEY_CTX_set_signature_md(ctx.get(), EVP_sha1()) == 1 &&
           EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), digest.data(),
                           digest.size()) == 1;
}

Bytes Sha1Of(const Bytes& data) {
    Bytes digest(20);
    EVP_Digest(data.data(), data.size(), digest.data(), nullptr, EVP_sha1(), nullptr);
    return digest;
}

// The result always differs from the input: empty input becomes one random byte, and a removal or
// insertion changes the length.
Bytes Mutated(const Bytes& bytes) {
    Bytes copy = bytes;
    if (copy.empty()) return RandomBytes(1);
    const std::size_t at = Pick(0, copy.size() - 1);
    switch (Pick(0, 3)) {
        case 0:
            copy[at] ^= static_cast<std::uint8_t>(1u << Pick(0, 7));
            break;
        case 1:
            // Zero is left out of the range because XOR with it would change nothing.
            copy[at] ^= static_cast<std::uint8_t>(Pick(1, 255));
            break;
        case 2:
            copy.erase(copy.begin() + static_cast<long>(at));
            break;
        default:
            copy.insert(copy.begin() + static_cast<long>(at),
                        static_cast<std::uint8_t>(Pick(0, 255)));
            break;
    }
    return copy;
}

X509Ptr ParseCertificate(const Bytes& der) {
    // d2i_X509 advances the pointer it is given, so it gets a copy.
    const unsigned char* p = der.data();
    return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
}

std::string OpenSslBase64(const Bytes& data) {
    // The extra byte is for the terminating NUL that EVP_EncodeBlock writes: 4 bytes of data need
    // 8 characters and a buffer of 9. The resize below drops it.
    std::string text(4 * ((data.size() + 2) / 3) + 1, '\0');
    const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data.data(),
                                        static_cast<int>(data.size()));
    text.resize(static_cast<std::size_t>(written));
    return text;
}

std::string TimeText(std::int64_t seconds) {
    std::tm tm{};
    const std::time_t t = static_cast<std::time_t>(seconds);
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &tm);
    return text;
}

std::int64_t SecondsOf(const ASN1_TIME* time) {
    std::tm tm{};
    if (ASN1_TIME_to_tm(time, &tm) != 1) return -1;
    // timegm reads the fields as UTC; mktime would shift them by the local time zone.
    return static_cast<std::int64_t>(timegm(&tm));
}

std::string ReplayHint() { return "(replay with VESKA_DIFF_SEED=" + std::to_string(Seed()) + ")"; }

}  // namespace diff
