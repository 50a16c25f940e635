// SPDX-License-Identifier: Apache-2.0
// Certificates that are cut short, garbage, announce lengths they do not have
// or carry keys the library cannot use: every function answers with a
// failure and reads nothing beyond what it was given (the buffers here are
// exactly as long as the data, so the sanitizer build catches any overread).
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <cstring>
#include <memory>

#include "EachBuild.h"
#include "FixtureFiles.h"

namespace clienttest {
namespace {

constexpr int kValueCapacity = 512;
// The largest certificate the library takes, and a DER header of 4 bytes.
constexpr std::size_t kLargestAnnounced = 8192 + 4;

class MalformedInput : public EachBuild {
  protected:
    int Item(const Bytes& cert, int item) {
        char value[kValueCapacity];
        int length = kValueCapacity;
        return Api().getCertInfo(static_cast<int>(cert.size()), cert.data(), item, nullptr, &length,
                                 value);
    }
    // The public key of a buffer that holds der followed by zero bytes up to
    // the largest size a header can announce, so that no header leads
    // outside it.
    int PublicKey(const Bytes& der) {
        Bytes buffer = der;
        buffer.resize(std::max(der.size(), kLargestAnnounced), 0x00);
        unsigned char key[128];
        int length = sizeof key;
        return Api().getUsrPubKey(buffer.data(), key, &length);
    }
};

TEST_P(MalformedInput, TruncatedCertificatesAreRefused) {
    const Bytes cert = FixtureBytes("card300-sign.der");
    for (std::size_t size = 1; size < cert.size(); ++size) {
        const Bytes cut(cert.begin(), cert.begin() + static_cast<long>(size));
        ASSERT_EQ(Item(cut, 27), CPUCARD_E_CERTIFICATE) << size;
        ASSERT_EQ(Item(cut, 53), CPUCARD_E_CERTIFICATE) << size;
        ASSERT_EQ(Api().getCertVerified(0, static_cast<int>(size), cut.data(), ""),
                  CPUCARD_CERT_ABNORMAL)
            << size;
    }
}

TEST_P(MalformedInput, GarbageIsRefused) {
    for (int round = 0; round < 200; ++round) {
        Bytes garbage = RandomBytes(1 + static_cast<std::size_t>(round) * 7 % 600);
        if (round % 2 == 0) garbage[0] = 0x30;  // looks like a SEQUENCE
        EXPECT_NE(Item(garbage, 1), 0);
        EXPECT_EQ(Api().getCertVerified(0, static_cast<int>(garbage.size()), garbage.data(), ""),
                  CPUCARD_CERT_ABNORMAL);
        EXPECT_NE(PublicKey(garbage), 0);
    }
}

TEST_P(MalformedInput, HeadersAnnouncingTooMuchAreRefusedWithoutReadingOn) {
    const Bytes headers[] = {
        {0x30, 0x80},                          // indefinite length
        {0x30, 0x83, 0x01, 0x00, 0x00},        // three length bytes
        {0x30, 0x84, 0xFF, 0xFF, 0xFF, 0xFF},  // four length bytes
        {0x30, 0x82, 0x20, 0x00},              // 8196 bytes in all
        {0x30, 0x82, 0xFF, 0xFF},
        {0x31, 0x82, 0x01, 0x00},  // a SET, not a certificate
    };
    for (const Bytes& header : headers) {
        unsigned char key[128];
        int length = sizeof key;
        // Exactly the header: the library must stop there.
        EXPECT_EQ(Api().getUsrPubKey(header.data(), key, &length), CPUCARD_E_CERTIFICATE);
        EXPECT_EQ(Item(header, 1), CPUCARD_E_CERTIFICATE);
    }
}

TEST_P(MalformedInput, HeaderLengthThatDisagreesWithTheContentIsRefused) {
    const Bytes cert = FixtureBytes("card300-sign.der");
    ASSERT_EQ(cert[1], 0x82);
    const std::size_t content = static_cast<std::size_t>(cert[2]) << 8 | cert[3];
    for (std::size_t announced : {content - 10, content - 1, content + 1, content + 10}) {
        Bytes patched = cert;
        patched[2] = static_cast<std::uint8_t>(announced >> 8);
        patched[3] = static_cast<std::uint8_t>(announced & 0xFF);
        EXPECT_EQ(PublicKey(patched), CPUCARD_E_CERTIFICATE) << announced;
        // Told the real length, the item reader sees the same disagreement.
        EXPECT_EQ(Item(patched, 27), CPUCARD_E_CERTIFICATE) << announced;
    }
}

// A self-signed certificate for a key of the test's choosing.
Bytes SelfSignedCertificate(EVP_PKEY* key) {
    X509* cert = X509_new();
    X509_set_version(cert, X509_VERSION_3);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 7);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("key test"), -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_sign(cert, key, EVP_sha256());
    unsigned char* der = nullptr;
    const int length = i2d_X509(cert, &der);
    Bytes bytes(der, der + std::max(length, 0));
    OPENSSL_free(der);
    X509_free(cert);
    return bytes;
}

PkeyPtr RsaKey(unsigned bits, unsigned exponent) {
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    BIGNUM* e = BN_new();
    BN_set_word(e, exponent);
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_keygen_init(context) == 1 &&
        EVP_PKEY_CTX_set_rsa_keygen_bits(context, static_cast<int>(bits)) == 1 &&
        EVP_PKEY_CTX_set1_rsa_keygen_pubexp(context, e) == 1) {
        EVP_PKEY_keygen(context, &key);
    }
    BN_free(e);
    EVP_PKEY_CTX_free(context);
    return PkeyPtr(key);
}

TEST_P(MalformedInput, KeysOtherThanRsa1024WithExponent65537AreNotHandedOut) {
    const struct {
        const char* what;
        PkeyPtr key;
    } cases[] = {
        {"EC P-256", PkeyPtr(EVP_EC_gen("P-256"))}, {"RSA-2048", RsaKey(2048, 65537)},
        {"RSA-1000", RsaKey(1000, 65537)},          {"RSA-1016", RsaKey(1016, 65537)},
        {"RSA-1024, e = 3", RsaKey(1024, 3)},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.key, nullptr) << c.what;
        const Bytes cert = SelfSignedCertificate(c.key.get());
        ASSERT_FALSE(cert.empty()) << c.what;
        unsigned char key[128];
        int length = sizeof key;
        EXPECT_EQ(Api().getUsrPubKey(cert.data(), key, &length), CPUCARD_E_KEY) << c.what;
        EXPECT_EQ(Item(cert, 27), 0) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, MalformedInput, testing::ValuesIn(kBuilds), BuildParamName);

}  // namespace
}  // namespace clienttest
