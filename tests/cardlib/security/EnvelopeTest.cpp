// SPDX-License-Identifier: Apache-2.0
// Digital envelopes on emulated cards, checked against OpenSSL both ways.
#include <algorithm>
#include <cstring>

#include "CardExportsSupport.h"
#include "OpenSslReference.h"

namespace {

using test::Bytes;
using test::Fixture;
using test::ReadFileBytes;

// Opening an envelope that is only a key block gives kBadArgument; sealing to a key that is too
// short gives kCardBadArgument.
constexpr int kBadArgument = 53000;
constexpr int kOutputTooSmall = 53020;
constexpr int kNoMarker = 53160;
constexpr int kCardBadArgument = 51050;

// Runs each test once per card profile, with OpenSSL playing the other party. An envelope is a
// 128-byte RSA block holding the 16-byte session key, followed by AES-128-CBC ciphertext of the
// data, a "1" marker and "0" characters up to a multiple of 16.
class Envelopes : public test::CardExports, public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
        // One parameter selects three fixtures that must belong together: for "card300" the card
        // profile card300.ini, the certificate card300-enc.der and the private key
        // card300-key.pem.
        InsertFresh(0, std::string(GetParam()) + ".ini");
        ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
        const Bytes cert = ReadFileBytes(Fixture(std::string(GetParam()) + "-enc.der"));
        unsigned length = sizeof modulus;
        ASSERT_EQ(vkGetPubKeyFromCert(cert.data(), modulus, &length), 0);
        key = test::LoadPrivateKey(Fixture(std::string(GetParam()) + "-key.pem"));
        ASSERT_NE(key, nullptr);
    }
    void TearDown() override {
        // TearDown also runs after a failed SetUp; key is then still null, which EVP_PKEY_free
        // accepts. The base class version has to be called by hand because this one overrides it.
        EVP_PKEY_free(key);
        CardExports::TearDown();
    }

    // Seals to whatever the modulus member holds, so a test can change the key by overwriting it.
    // The result is cut to the reported length, or to nothing on failure.
    Bytes Seal(const Bytes& data, unsigned capacity, int* rc) {
        Bytes envelope(capacity);
        unsigned length = capacity;
        *rc = vkSealEnvelope(modulus, data.data(), static_cast<int>(data.size()), envelope.data(),
                             &length);
        envelope.resize(*rc == 0 ? length : 0);
        return envelope;
    }

    // The receiving side done with OpenSSL and the card's private key.
    Bytes OpenWithOpenSsl(const Bytes& envelope) {
        const Bytes keyBlock(envelope.begin(), envelope.begin() + 128);
        const Bytes sessionKey = test::RsaPkcs1(key, keyBlock, false);
        EXPECT_EQ(sessionKey.size(), 16u);
        // Trailing "0" characters are stripped back to the marker, then the marker itself goes.
        // Data ending in "0" survives: "a0" is padded to "a0100...", stripped to "a01" and ends as
        // "a0".
        Bytes plain =
            test::Aes128Cbc(sessionKey, Bytes(envelope.begin() + 128, envelope.end()), false);
        while (!plain.empty() && plain.back() == '0') plain.pop_back();
        EXPECT_FALSE(plain.empty());
        if (!plain.empty()) plain.pop_back();  // the "1" marker
        return plain;
    }

    // An envelope made by OpenSSL for the card's key.
    Bytes SealWithOpenSsl(const Bytes& data, bool withMarker = true) {
        const Bytes sessionKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        Bytes padded = data;
        // With the marker, "data" becomes "data1" and eleven "0". Without it the second loop
        // condition still forces some padding: 16 bytes of data grow to 32 instead of staying as
        // they are.
        if (withMarker) padded.push_back('1');
        while (padded.size() % 16 != 0 || padded.size() == data.size()) padded.push_back('0');
        Bytes envelope = test::RsaPkcs1(key, sessionKey, true);
        const Bytes cipher = test::Aes128Cbc(sessionKey, padded, true);
        envelope.insert(envelope.end(), cipher.begin(), cipher.end());
        return envelope;
    }

    int Open(const Bytes& envelope, unsigned capacity, Bytes* data) {
        // One byte beyond the capacity given to the library keeps the check of the terminating
        // zero inside the vector. The 0xEE filling shows which bytes were written, and on failure
        // the whole buffer is kept so that a test can look at it.
        data->assign(capacity + 1, 0xEE);
        unsigned length = capacity;
        const int rc = vkOpenEnvelope(envelope.data(), static_cast<unsigned>(envelope.size()),
                                      reinterpret_cast<char*>(data->data()), &length);
        if (rc == 0) {
            EXPECT_EQ((*data)[length], '\0');
            data->resize(length);
        }
        return rc;
    }

    unsigned char modulus[128] = {};
    EVP_PKEY* key = nullptr;
};

// The size is 128 plus the data and its marker rounded up to 16. 15 bytes make 16 and give 144; 16
// bytes make 17, round up to 32 and give 160.
TEST_P(Envelopes, SizesFollowThePadding) {
    const struct {
        std::size_t dataLength;
        std::size_t envelopeLength;
    } cases[] = {{1, 144}, {15, 144}, {16, 160}, {17, 160}, {100, 240}};
    for (const auto& c : cases) {
        int rc = -1;
        const Bytes data(c.dataLength, 'x');
        const Bytes envelope = Seal(data, 4096, &rc);
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(envelope.size(), c.envelopeLength) << c.dataLength;
        EXPECT_EQ(OpenWithOpenSsl(envelope), data) << c.dataLength;
    }
    int rc = -1;
    // 16 bytes of data need 160, so this capacity is one byte short.
    Seal(Bytes(16, 'x'), 159, &rc);
    EXPECT_EQ(rc, kOutputTooSmall);
}

TEST_P(Envelopes, OpenSslEnvelopesOpenOnTheCard) {
    // The padded text ends in "110": opening must drop the "0" and just one "1", or the last digit
    // of the total is lost.
    const std::string text = "payroll 2026-12; total 1234561";  // ends in "1" itself
    const Bytes data(text.begin(), text.end());
    const Bytes envelope = SealWithOpenSsl(data);
    Bytes opened;
    ASSERT_EQ(Open(envelope, 4096, &opened), 0);
    EXPECT_EQ(opened, data);

    // The capacity must hold the envelope less the 16-byte key.
    EXPECT_EQ(Open(envelope, static_cast<unsigned>(envelope.size() - 17), &opened),
              kOutputTooSmall);
    // For these 30 bytes the envelope has 160, so 144 is the smallest capacity accepted, although
    // the text itself is far shorter.
    EXPECT_EQ(Open(envelope, static_cast<unsigned>(envelope.size() - 16), &opened), 0);
}

TEST_P(Envelopes, RoundTripThroughTheLibrary) {
    Bytes data(5000);
    // Multiples of 7 modulo 256 run through every byte value, including zero, '0' and '1', so the
    // data cannot be handled as text.
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7);
    int rc = -1;
    const Bytes envelope = Seal(data, 8192, &rc);
    ASSERT_EQ(rc, 0);
    Bytes opened;
    ASSERT_EQ(Open(envelope, 8192, &opened), 0);
    EXPECT_EQ(opened, data);
}

TEST_P(Envelopes, DamagedEnvelopesGiveClearCodes) {
    const Bytes data = {'d', 'a', 't', 'a'};
    Bytes opened;
    EXPECT_EQ(Open(SealWithOpenSsl(data, false), 4096, &opened), kNoMarker);

    Bytes damagedKey = SealWithOpenSsl(data);
    // The byte lies inside the RSA block. Just a failure is required, since the code depends on
    // the step that notices the damage.
    damagedKey[5] ^= 0xFF;
    EXPECT_NE(Open(damagedKey, 4096, &opened), 0);

    Bytes truncated = SealWithOpenSsl(data);
    // This leaves 13 bytes of ciphertext, which is not a whole AES block.
    truncated.resize(truncated.size() - 3);
    EXPECT_NE(Open(truncated, 4096, &opened), 0);

    Bytes keyOnly = SealWithOpenSsl(data);
    keyOnly.resize(128);
    EXPECT_EQ(Open(keyOnly, 4096, &opened), kBadArgument);
}

// An envelope that deciphers but carries no marker: the opening fails, and
// the deciphered bytes it wrote into the caller's buffer are wiped.
TEST_P(Envelopes, AFailedOpeningLeavesNoDecryptedBytes) {
    const std::string secret = "salary data, confidential";  // no "1" in it
    const Bytes data(secret.begin(), secret.end());
    const Bytes envelope = SealWithOpenSsl(data, false);
    // The ciphertext length: 25 characters padded to 32, which is how much the opening deciphers
    // into the buffer.
    const std::size_t written = envelope.size() - 128;
    Bytes opened;
    ASSERT_EQ(Open(envelope, 4096, &opened), kNoMarker);
    EXPECT_EQ(std::search(opened.begin(), opened.end(), data.begin(), data.end()), opened.end());
    EXPECT_EQ(std::count(opened.begin(), opened.begin() + static_cast<long>(written), 0),
              static_cast<long>(written));
    // The wiping must also stop at the deciphered length and not run over the rest of the caller's
    // buffer.
    EXPECT_EQ(std::count(opened.begin() + static_cast<long>(written), opened.end(), 0xEE),
              static_cast<long>(opened.size() - written))
        << "bytes the opening never wrote are left alone";
}

// A key shorter than the card's 1024 bits, padded to 128 bytes: nothing
// sealed to it could be opened, so sealing refuses it.
TEST_P(Envelopes, SealingRefusesKeysShorterThan1024Bits) {
    const test_support::PkeyPtr shortKey = test::FreshRsaKey(1000);
    ASSERT_NE(shortKey, nullptr);
    const Bytes padded = test::PaddedModulus(shortKey.get());
    ASSERT_EQ(padded.size(), sizeof modulus);
    // 1000 bits fill 125 bytes, so the padded modulus starts with three zero bytes. Its length
    // alone looks like that of a full key.
    ASSERT_EQ(padded[0], 0);
    std::copy(padded.begin(), padded.end(), modulus);
    int rc = -1;
    Seal(Bytes(16, 'x'), 4096, &rc);
    EXPECT_EQ(rc, kCardBadArgument);
}

INSTANTIATE_TEST_SUITE_P(Cards, Envelopes, ::testing::Values("card300", "generic"));

using NoCard = test::CardExports;

// No card is opened here. The buffer is ample, as one byte of data needs 144.
TEST_F(NoCard, SealingNeedsACurrentCard) {
    unsigned char modulus[128] = {1};
    unsigned char envelope[256];
    unsigned length = sizeof envelope;
    const unsigned char data[] = {1};
    EXPECT_EQ(vkSealEnvelope(modulus, data, 1, envelope, &length), 53130);
}

}  // namespace
