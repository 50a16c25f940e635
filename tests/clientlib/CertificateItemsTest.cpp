// SPDX-License-Identifier: Apache-2.0
// Certificate items by number: every item of every fixture certificate as
// the expected GBK text, the expected values as OpenSSL reads the fields,
// items a certificate lacks, and the caller's buffer.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <cstring>
#include <map>
#include <string>

#include "EachBuild.h"
#include "FixtureFiles.h"
#include "support/CertificateFields.h"

namespace clienttest {
namespace {

// Loads each build through EachBuild and asks its getCertInfo for items by number, then compares
// the status code and bytes with ExpectedItem, which takes its values from expected-items.ini.
// ReadItem carries the ordinary calls. Tests that need to look at the buffer after a failure, or
// to pass a broken argument, call the function directly. The last test uses no client library: it
// holds the ini values against OpenSSL's reading, so a wrong expectation shows up separately from
// a wrong library.
constexpr int kValueCapacity = 512;
// Buffers are filled with this byte before a call, so a position the library left alone can be
// told from a NUL it wrote.
constexpr char kUnwritten = '\x7E';

struct ItemResult {
    int rc;
    std::string value;
};

// The capacity must not exceed kValueCapacity, because the library is told it may write that many
// bytes into the local array. The length argument works both ways: it goes in as the capacity and
// comes back as the length of the value.
ItemResult ReadItem(const ClientApi& api, const Bytes& cert, int item, int capacity) {
    char value[kValueCapacity + 1];
    std::memset(value, kUnwritten, sizeof value);
    int aux = 0;
    int length = capacity;
    const int rc =
        api.getCertInfo(static_cast<int>(cert.size()), cert.data(), item, &aux, &length, value);
    if (rc != 0) return {rc, {}};
    EXPECT_TRUE(length >= 0 && length <= capacity);
    // A NUL is required only where there is room for one. A value of 512 bytes in a capacity of
    // 512 has length == capacity and ends without a terminator.
    if (length < capacity) {
        EXPECT_EQ(value[length], '\0') << "no NUL behind item " << item;
    }
    // The copy goes by the reported length, not up to the first NUL, so a length that is too long
    // or too short makes the comparison fail.
    return {rc, std::string(value, static_cast<std::size_t>(length))};
}

class CertificateItems : public EachBuild {};

TEST_P(CertificateItems, EveryItemOfEveryFixtureCertificateIsTheExpectedGbkText) {
    const std::vector<std::string> files = CertificateFiles();
    // CertificateFiles returns an empty list when the directory cannot be opened. Without this
    // minimum the loops would then run zero times and the test would pass.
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
                // An item the certificate lacks must be answered with its own code, not with
                // success and an empty value.
                EXPECT_EQ(result.rc, CPUCARD_E_NO_ITEM);
            }
        }
    }
}

TEST_P(CertificateItems, UnknownItemNumbersAreNotReadable) {
    const Bytes cert = FixtureBytes("card300-sign.der");
    // The numbers sit in the gaps around valid ones: 2 and 20 between 1 and 21, 23 after 22, 28
    // after 27, 73 and 75 on either side of 74. The value -27 catches a lookup that loses the sign
    // of the valid 27.
    for (int item : {0, 2, 20, 23, 28, 73, 75, 99, -1, -27, 1000}) {
        EXPECT_EQ(ReadItem(Api(), cert, item, kValueCapacity).rc, CPUCARD_E_NO_ITEM) << item;
    }
}

TEST_P(CertificateItems, ValueFillsTheBufferExactlyOrNotAtAll) {
    const Bytes cert = FixtureBytes("card300-sign.der");
    const std::string expected =
        *ExpectedItem("card300-sign", CPUCARD_ITEM_ACCEPTANCE_POINT, Encoding::kGbk);
    // This counts GBK bytes, not characters, which is the unit of the capacity.
    const int size = static_cast<int>(expected.size());

    const ItemResult exact = ReadItem(Api(), cert, CPUCARD_ITEM_ACCEPTANCE_POINT, size);
    EXPECT_EQ(exact.rc, 0);
    EXPECT_EQ(exact.value, expected);

    // The call is made directly because ReadItem drops the buffer when the status is not 0, and
    // here its content after the failure matters.
    char value[kValueCapacity];
    std::memset(value, kUnwritten, sizeof value);
    int aux = 0;
    // One byte short of the value, so a library that copies before it compares sizes would
    // overwrite the marker in value[0].
    int length = size - 1;
    EXPECT_EQ(Api().getCertInfo(static_cast<int>(cert.size()), cert.data(),
                                CPUCARD_ITEM_ACCEPTANCE_POINT, &aux, &length, value),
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
    // Each refused call spoils one argument and keeps the others usable. The final call succeeds
    // with the same certificate, item and buffer, which ties the refusals to the spoiled argument.
    EXPECT_EQ(getCertInfo(certLength, nullptr, 27, &aux, &length, value), CPUCARD_E_ARGUMENT);
    EXPECT_EQ(getCertInfo(0, cert.data(), CPUCARD_ITEM_HOLDER_NAME, &aux, &length, value),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(getCertInfo(-5, cert.data(), CPUCARD_ITEM_HOLDER_NAME, &aux, &length, value),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(getCertInfo(certLength, cert.data(), CPUCARD_ITEM_HOLDER_NAME, &aux, nullptr, value),
              CPUCARD_E_ARGUMENT);
    // A capacity of zero counts as a bad argument, unlike a positive capacity that is too small,
    // which gives CPUCARD_E_BUFFER.
    EXPECT_EQ(getCertInfo(certLength, cert.data(), CPUCARD_ITEM_HOLDER_NAME, &aux, &zero, value),
              CPUCARD_E_ARGUMENT);
    EXPECT_EQ(
        getCertInfo(certLength, cert.data(), CPUCARD_ITEM_HOLDER_NAME, &aux, &negative, value),
        CPUCARD_E_ARGUMENT);
    EXPECT_EQ(
        getCertInfo(certLength, cert.data(), CPUCARD_ITEM_HOLDER_NAME, &aux, &length, nullptr),
        CPUCARD_E_ARGUMENT);
    // The auxiliary argument is not used.
    EXPECT_EQ(
        getCertInfo(certLength, cert.data(), CPUCARD_ITEM_HOLDER_NAME, nullptr, &length, value), 0);
}

INSTANTIATE_TEST_SUITE_P(Builds, CertificateItems, testing::ValuesIn(kBuilds), BuildParamName);

// The expected values against OpenSSL's own reading of the fields the items
// live in (the holder extension's items have no field OpenSSL knows).
std::map<int, std::optional<std::string>> OpenSslFields(X509* cert) {
    // Eight of the 13 profile items appear here. The other five, 53, 54, 57, 70 and 74, are not
    // compared with OpenSSL.
    return {
        {1, test_support::SerialNumberHex(cert)},
        {21, test_support::TimeText(X509_get0_notBefore(cert))},
        {22, test_support::TimeText(X509_get0_notAfter(cert))},
        {27, test_support::SubjectEntryUtf8(cert, NID_commonName)},
        {52, test_support::SubjectEntryUtf8(cert, NID_organizationName)},
        {69, test_support::SubjectEntryUtf8(cert, NID_serialNumber)},
        {71, test_support::SubjectEntryUtf8(cert, NID_organizationIdentifier)},
        {72, test_support::SubjectEntryUtf8(cert, NID_businessCategory)},
    };
}

// A plain TEST, since nothing here depends on a build. The values are compared as UTF-8, which
// keeps the GBK conversion out of the result.
TEST(CertificateItemsReference, ExpectedValuesAreWhatOpenSslReadsFromTheFields) {
    for (const std::string& file : CertificateFiles()) {
        const X509Ptr cert = ParseCertificate(FixtureBytes(file));
        ASSERT_NE(cert, nullptr) << file;
        for (const auto& [item, field] : OpenSslFields(cert.get())) {
            SCOPED_TRACE(file + " item " + std::to_string(item));
            // Both sides are optional: two absent values are equal, while a value present on one
            // side only is a failure.
            EXPECT_EQ(ExpectedItem(SectionOf(file), item, Encoding::kUtf8), field);
        }
    }
}

}  // namespace
}  // namespace clienttest
