// SPDX-License-Identifier: Apache-2.0
// Digital envelopes against OpenSSL on emulated cards: sealed by the library
// and opened with OpenSSL and the card's private key, sealed with OpenSSL in
// the same format and opened by the library; every length from 1 to 100 and
// a few large ones.
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include "CardExportsSupport.h"
#include "DifferentialSupport.h"
#include "OpenSslReference.h"

namespace {

using diff::Bytes;
using test::Fixture;

constexpr std::size_t kKeyBlockLength = 128;
constexpr std::size_t kBlockLength = 16;
const std::size_t kLargeLengths[] = {1000, 4099, 65536, 1 << 20};

class EnvelopeDifferential : public test::CardExports,
                             public ::testing::WithParamInterface<const char*> {
  protected:
    void SetUp() override {
        setenv("VESKA_SYSTEM_DIR", VESKA_DRIVER_DIR, 1);
        InsertFresh(0, std::string(GetParam()) + ".ini");
        ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
        const Bytes cert = test::ReadFileBytes(Fixture(std::string(GetParam()) + "-enc.der"));
        unsigned length = sizeof modulus_;
        ASSERT_EQ(vkGetPubKeyFromCert(cert.data(), modulus_, &length), 0);
        key_.reset(test::LoadPrivateKey(Fixture(std::string(GetParam()) + "-key.pem")));
        ASSERT_NE(key_, nullptr);
    }

    Bytes LibrarySeal(const Bytes& data) {
        Bytes envelope(kKeyBlockLength + data.size() + kBlockLength);
        unsigned length = static_cast<unsigned>(envelope.size());
        const int rc = vkSealEnvelope(modulus_, data.data(), static_cast<int>(data.size()),
                                      envelope.data(), &length);
        EXPECT_EQ(rc, 0);
        envelope.resize(rc == 0 ? length : 0);
        return envelope;
    }

    // The data, when the envelope opens with OpenSSL into a 16-byte key and
    // data padded with "1" and 1 to 16 bytes in all up to a whole block.
    std::optional<Bytes> OpenSslOpen(const Bytes& envelope) {
        if (envelope.size() <= kKeyBlockLength) return std::nullopt;
        const Bytes keyBlock(envelope.begin(), envelope.begin() + kKeyBlockLength);
        const Bytes sessionKey = test::RsaPkcs1(key_.get(), keyBlock, false);
        if (sessionKey.size() != kBlockLength) return std::nullopt;
        Bytes plain = test::Aes128Cbc(
            sessionKey, Bytes(envelope.begin() + kKeyBlockLength, envelope.end()), false);
        const auto marker = std::find(plain.rbegin(), plain.rend(), '1');
        if (marker == plain.rend()) return std::nullopt;
        const std::size_t dataLength = static_cast<std::size_t>(plain.rend() - marker) - 1;
        const std::size_t padding = plain.size() - dataLength;
        const bool zeros = std::all_of(plain.begin() + static_cast<long>(dataLength) + 1,
                                       plain.end(), [](std::uint8_t b) { return b == '0'; });
        if (padding < 1 || padding > kBlockLength || !zeros) return std::nullopt;
        plain.resize(dataLength);
        return plain;
    }

    // The same format made with OpenSSL: a fresh session key under the
    // card's public key, the data padded and enciphered with AES-128-CBC.
    Bytes OpenSslSeal(const Bytes& data) {
        Bytes sessionKey(kBlockLength);
        RAND_bytes(sessionKey.data(), static_cast<int>(sessionKey.size()));
        Bytes padded = data;
        padded.push_back('1');
        while (padded.size() % kBlockLength != 0) padded.push_back('0');
        Bytes envelope = test::RsaPkcs1(key_.get(), sessionKey, true);
        const Bytes cipher = test::Aes128Cbc(sessionKey, padded, true);
        envelope.insert(envelope.end(), cipher.begin(), cipher.end());
        return envelope;
    }

    std::optional<Bytes> LibraryOpen(const Bytes& envelope) {
        Bytes data(envelope.size() + 1, 0xEE);
        unsigned length = static_cast<unsigned>(envelope.size());
        if (vkOpenEnvelope(envelope.data(), static_cast<unsigned>(envelope.size()),
                           reinterpret_cast<char*>(data.data()), &length) != 0) {
            return std::nullopt;
        }
        EXPECT_EQ(data[length], '\0');
        data.resize(length);
        return data;
    }

    void ExpectBothWays(const Bytes& data) {
        const std::string what = std::string(GetParam()) + " length " +
                                 std::to_string(data.size()) + " " + diff::ReplayHint();
        const Bytes sealed = LibrarySeal(data);
        ASSERT_EQ(sealed.size(),
                  kKeyBlockLength + data.size() - data.size() % kBlockLength + kBlockLength)
            << what;
        ASSERT_EQ(OpenSslOpen(sealed), data) << "sealed by the library, " << what;
        ASSERT_EQ(LibraryOpen(OpenSslSeal(data)), data) << "sealed by OpenSSL, " << what;
    }

    unsigned char modulus_[128] = {};
    test_support::PkeyPtr key_;
};

// Random data, now and then ending in the marker or filler bytes themselves.
Bytes RandomData(std::size_t length) {
    Bytes data = diff::RandomBytes(length);
    if (diff::OneIn(4)) data.back() = diff::OneIn(2) ? '1' : '0';
    return data;
}

TEST_P(EnvelopeDifferential, EveryLengthUpTo100) {
    for (std::size_t n = 1; n <= 100; ++n) ExpectBothWays(RandomData(n));
}

TEST_P(EnvelopeDifferential, LargeData) {
    for (const std::size_t n : kLargeLengths) ExpectBothWays(RandomData(n));
}

INSTANTIATE_TEST_SUITE_P(Cards, EnvelopeDifferential, ::testing::Values("card300", "generic"));

}  // namespace
