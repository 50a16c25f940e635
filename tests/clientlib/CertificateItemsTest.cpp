// Certificate items by number: every item of every fixture certificate as
// the expected GBK text, the expected values as OpenSSL reads the fields,
// items a certificate lacks, and the caller's buffer.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/objects.h>

#include <cstring>
#include <map>
#include <string>

#include "EachBuild.h"
#include "FixtureFiles.h"

namespace clienttest {
namespace {

constexpr int kValueCapacity = 512;
constexpr char kUnwritten = '\x7E';

struct ItemResult {
    int rc;
    std::string value;
};

ItemResult ReadItem(const ClientApi& api, const Bytes& cert, int item, int capacity) {
    char value[kValueCapacity + 1];
    std::memset(value, kUnwritten, sizeof value);
    int aux = 0;
    int length = capacity;
    const int rc =
        api.getCertInfo(static_cast<int>(cert.size()), cert.data(), item, &aux, &length, value);
    if (rc != 0) return {rc, {}};
    EXPECT_TRUE(length >= 0 && length <= capacity);
    if (length < capacity) {
        EXPECT_EQ(value[length], '\0') << "no NUL behind item " << item;
    }
    return {rc, std::string(value, static_cast<std::size_t>(length))};
}

class CertificateItems : public EachBuild {};

TEST_P(CertificateItems, EveryItemOfEveryFixtureCertificateIsTheExpectedGbkText) {
    const std::vector<std::string> files = CertificateFiles();
    ASSERT_GE(files.size(), 19u);  // CAs, server, verification table, 5 cards x 2
    for (const std::string& file : files) {
        const Bytes cert = FixtureBytes(file);
        for (int item : ProfileItems()) {
            SCOPED_TRACE(file + " item " + std::to_string(item));
            const std::optional<std::string> expected =
                ExpectedItem(SectionOf(file), item, Encoding::kGbk);
            const ItemResult result = ReadItem(Api(), cert, item, kValueCapacity);
            if (expected.has_value()) {
                EXPECT_EQ(result.rc, 0);
                EXPECT_EQ(result.value, *expected);
            } else {
                EXPECT_EQ(result.rc, CPUCARD_E_NO_ITEM);
            }
        }
    }
}

TEST_P(CertificateItems, UnknownItemNumbersAreNotReadable) {
    const Bytes cert = FixtureBytes("card300-sign.der");
    for (int item : {0, 2, 20, 23, 28, 73, 75, 99, -1, -27, 1000}) {
        EXPECT_EQ(ReadItem(Api(), cert, item, kValueCapacity).rc, CPUCARD_E_NO_ITEM) << item;
    }
}

TEST_P(CertificateItems, ValueFillsTheBufferExactlyOrNotAtAll) {
    const Bytes cert = FixtureBytes("card300-sign.der");
    const std::string expected = *ExpectedItem("card300-sign", 57, Encoding::kGbk);
    const int size = static_cast<int>(expected.size());

    const ItemResult exact = ReadItem(Api(), cert, 57, size);
    EXPECT_EQ(exact.rc, 0);
    EXPECT_EQ(exact.value, expected);

    char value[kValueCapacity];
    std::memset(value, kUnwritten, sizeof value);
    int aux = 0;
    int length = size - 1;
    EXPECT_EQ(
        Api().getCertInfo(static_cast<int>(cert.size()), cert.data(), 57, &aux, &length, value),
        CPUCARD_E_BUFFER);
    EXPECT_EQ(value[0], kUnwritten);
}

TEST_P(CertificateItems, MissingArgumentsAreRefused) {
    const Bytes cert = FixtureBytes("card300-sign.der");
    const int certLength = static_cast<int>(cert.size());
    char value[kValueCapacity];
    int aux = 0;
    int length = kValueCapacity;
    int zero = 0;
    int negative = -1;
    const auto& getCertInfo = Api().getCertInfo;
    EXPECT_EQ(getCertInfo(certLength, nullptr, 27, &aux, &length, value), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(getCertInfo(0, cert.data(), 27, &aux, &length, value), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(getCertInfo(-5, cert.data(), 27, &aux, &length, value), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(getCertInfo(certLength, cert.data(), 27, &aux, nullptr, value), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(getCertInfo(certLength, cert.data(), 27, &aux, &zero, value), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(getCertInfo(certLength, cert.data(), 27, &aux, &negative, value), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(getCertInfo(certLength, cert.data(), 27, &aux, &length, nullptr), CPUCARD_E_ARGUMENT);
    // The auxiliary argument is not used.
    EXPECT_EQ(getCertInfo(certLength, cert.data(), 27, nullptr, &length, value), 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, CertificateItems, testing::ValuesIn(kBuilds), BuildParamName);

// The expected values against OpenSSL's own reading of the fields the items
// live in (the holder extension's items have no field OpenSSL knows).
std::string OpenSslSerialHex(X509* cert) {
    BIGNUM* serial = ASN1_INTEGER_to_BN(X509_get0_serialNumber(cert), nullptr);
    char* hex = BN_bn2hex(serial);
    std::string text(hex);
    OPENSSL_free(hex);
    BN_free(serial);
    return text;
}

std::string OpenSslTime(const ASN1_TIME* time) {
    std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                     static_cast<std::size_t>(ASN1_STRING_length(time)));
    if (!text.empty() && text.back() == 'Z') text.pop_back();
    return text;
}

std::optional<std::string> OpenSslSubject(X509* cert, int nid) {
    const X509_NAME* name = X509_get_subject_name(cert);
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) return std::nullopt;
    unsigned char* utf8 = nullptr;
    const int length =
        ASN1_STRING_to_UTF8(&utf8, X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
    if (length < 0) return std::nullopt;
    std::string text(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

std::map<int, std::optional<std::string>> OpenSslFields(X509* cert) {
    return {
        {1, OpenSslSerialHex(cert)},
        {21, OpenSslTime(X509_get0_notBefore(cert))},
        {22, OpenSslTime(X509_get0_notAfter(cert))},
        {27, OpenSslSubject(cert, NID_commonName)},
        {52, OpenSslSubject(cert, NID_organizationName)},
        {69, OpenSslSubject(cert, NID_serialNumber)},
        {71, OpenSslSubject(cert, NID_organizationIdentifier)},
        {72, OpenSslSubject(cert, NID_businessCategory)},
    };
}

TEST(CertificateItemsReference, ExpectedValuesAreWhatOpenSslReadsFromTheFields) {
    for (const std::string& file : CertificateFiles()) {
        const X509Ptr cert = ParseCertificate(FixtureBytes(file));
        ASSERT_NE(cert, nullptr) << file;
        for (const auto& [item, field] : OpenSslFields(cert.get())) {
            SCOPED_TRACE(file + " item " + std::to_string(item));
            EXPECT_EQ(ExpectedItem(SectionOf(file), item, Encoding::kUtf8), field);
        }
    }
}

}  // namespace
}  // namespace clienttest
