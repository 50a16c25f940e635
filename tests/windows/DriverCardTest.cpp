// SPDX-License-Identifier: Apache-2.0
// The card access library on Windows, end to end: personalised emulated cards
// behind the simulated driver DLLs, the card client DLL for the envelope
// cipher, and OpenSSL as the judge of what the card made.
#include <gtest/gtest.h>

#include <string>

#include "ExportFixtures.h"
#include "OpenSslReference.h"
#include "vkVeskaApp.h"

namespace {

using test::Bytes;
using test::Fixture;
using test::ReadFileBytes;

// Runs three tests on each of three emulated cards, one per reader type. The driver configuration
// is set up once for the whole suite; each test then opens the reader its parameter names and
// closes it afterwards. The parameter's profile also picks the fixture certificates and key of
// that card, so what the library returns can be compared with the files and checked with OpenSSL.
constexpr char kUserPin[] = "12345678";
// A moment inside the fixture certificates' validity.
constexpr char kMoment[] = "20261214120000";

struct DriverCard {
    int readerType;
    const char* profile;
};

// Which personalised card sits behind which driver reader.
const test::ScopedSimDrivers* drivers = nullptr;

class DriverCards : public ::testing::TestWithParam<DriverCard> {
  protected:
    static void SetUpTestSuite() {
        setenv("VKVESKA_CONFIG", Fixture("vkveska.conf").c_str(), 1);
        // The card files named here have to agree with the profiles in the parameter list at the
        // end, because each test compares the card behind its reader with the fixtures of its
        // profile.
        drivers = new test::ScopedSimDrivers("[VeskaReader]\nKM4101 = " + Fixture("card300.ini") +
                                             "\nHBX1 = " + Fixture("generic.ini") +
                                             "\n[usbcrw]\nCOM1 = " + Fixture("card400.ini") + "\n");
    }
    static void TearDownTestSuite() {
        delete drivers;
        drivers = nullptr;
    }
    // A fatal failure here makes GoogleTest skip the test body, but TearDown still runs.
    void SetUp() override { ASSERT_EQ(vkOpenCpuCard(GetParam().readerType, 1), 0); }
    void TearDown() override { EXPECT_EQ(vkCloseCpuCard(), 0); }

    std::string Profile() const { return GetParam().profile; }
};

TEST_P(DriverCards, PinAndSignatureCheckedByOpenSsl) {
    // The wrong PIN goes first, so the success after it also shows that one failed try does not
    // block the card.
    EXPECT_EQ(vkVerifyPassWD("00000000", 8), 51032);
    EXPECT_EQ(vkVerifyPassWD(kUserPin, 8), 0);
    const Bytes signCert = ReadFileBytes(Fixture(Profile() + "-sign.der"));
    const Bytes data = {'t', 'a', 'x', ' ', '2', '0', '2', '6'};
    // Starts as a failure, so a result that was never set cannot pass for success.
    int rc = -1;
    Bytes signature = test::CardSignature(data, kUserPin, &rc);
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(test::VerifiesWithCertificate(signCert, data, signature.data(), signature.size()));

    // 128 bytes are the modulus of a 1024-bit RSA key. The length variable goes in as the buffer's
    // size and comes back as the modulus's length.
    unsigned char modulus[128];
    unsigned modulusLength = sizeof modulus;
    ASSERT_EQ(vkGetPubKeyFromCert(signCert.data(), modulus, &modulusLength), 0);
    // Captures by reference, so the second call sees the signature as changed in between.
    const auto verify = [&] {
        return vkVerifyData(modulus, static_cast<int>(modulusLength), data.data(),
                            static_cast<int>(data.size()), signature.data(),
                            static_cast<int>(signature.size()));
    };
    EXPECT_EQ(verify(), 0);
    // One flipped bit must be enough for a refusal; without this check a verifier that accepts
    // everything would pass.
    signature[7] ^= 0x01;
    EXPECT_NE(verify(), 0);
}

TEST_P(DriverCards, CertificatesComeFromTheCardAndChainToTheRoot) {
    const Bytes root = ReadFileBytes(Fixture("root.der"));
    const Bytes expected = ReadFileBytes(Fixture(Profile() + "-sign.der"));
    Bytes cert(4096);
    unsigned length = static_cast<unsigned>(cert.size());
    ASSERT_EQ(vkGetUserCert(cert.data(), &length), 0);
    // Vectors compare by size as well as content, so the unused part of the 4096 bytes has to go
    // before the comparison.
    cert.resize(length);
    EXPECT_EQ(cert, expected);
    EXPECT_EQ(vkVerifyCert(root.data(), static_cast<int>(root.size()), cert.data(),
                           static_cast<int>(cert.size()), kMoment),
              0);
    // The same certificate and moment with another root must fail, which shows that the root
    // really decides the result.
    const Bytes otherRoot = ReadFileBytes(Fixture("other-ca.der"));
    EXPECT_NE(vkVerifyCert(otherRoot.data(), static_cast<int>(otherRoot.size()), cert.data(),
                           static_cast<int>(cert.size()), kMoment),
              0);
}

// Sealed here (the session key enciphered by the card client DLL's cipher),
// opened by OpenSSL with the card's key, and OpenSSL's envelope opened by the
// card.
TEST_P(DriverCards, EnvelopesBothWays) {
    const Bytes encCert = ReadFileBytes(Fixture(Profile() + "-enc.der"));
    unsigned char modulus[128];
    unsigned modulusLength = sizeof modulus;
    ASSERT_EQ(vkGetPubKeyFromCert(encCert.data(), modulus, &modulusLength), 0);
    EVP_PKEY* key = test::LoadPrivateKey(Fixture(Profile() + "-key.pem"));
    ASSERT_NE(key, nullptr);

    const std::string text = "payroll 2026-12; total 1234561";
    const Bytes data(text.begin(), text.end());
    Bytes envelope(4096);
    unsigned envelopeLength = static_cast<unsigned>(envelope.size());
    ASSERT_EQ(vkSealEnvelope(modulus, data.data(), static_cast<int>(data.size()), envelope.data(),
                             &envelopeLength),
              0);
    envelope.resize(envelopeLength);
    // The envelope starts with the session key enciphered by RSA, 128 bytes for a 1024-bit key;
    // everything after it is the text under AES-128 in CBC mode.
    const Bytes sessionKey =
        test::RsaPkcs1(key, Bytes(envelope.begin(), envelope.begin() + 128), false);
    ASSERT_EQ(sessionKey.size(), 16u);
    Bytes plain = test::Aes128Cbc(sessionKey, Bytes(envelope.begin() + 128, envelope.end()), false);
    // The deciphered bytes may run on past the text, so only the first 30, the length of the text,
    // are compared.
    ASSERT_GE(plain.size(), data.size());
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + static_cast<long>(data.size())), data);

    char opened[4096] = {};
    unsigned openedLength = sizeof opened;
    ASSERT_EQ(vkOpenEnvelope(envelope.data(), static_cast<unsigned>(envelope.size()), opened,
                             &openedLength),
              0);
    EXPECT_EQ(std::string(opened, openedLength), text);
    EVP_PKEY_free(key);
}

INSTANTIATE_TEST_SUITE_P(DriverReaders, DriverCards,
                         ::testing::Values(DriverCard{VK_READER_KM410, "card300"},
                                           DriverCard{VK_READER_HBX, "generic"},
                                           DriverCard{VK_READER_USB, "card400"}),
                         [](const testing::TestParamInfo<DriverCard>& card) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so a new profile has to keep to them.
                             return std::string(card.param.profile);
                         });

}  // namespace
