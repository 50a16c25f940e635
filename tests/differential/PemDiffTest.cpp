// SPDX-License-Identifier: Apache-2.0
// vkEncodePEM and vkDecodePEM against OpenSSL's base64 coder, both ways:
// every length from 0 to 300 and random texts.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <optional>
#include <string>

#include "ClientBuild.h"
#include "DifferentialSupport.h"
#include "vkVeskaApp.h"

namespace {

using diff::Bytes;
using diff::Pick;

constexpr int kBadArgument = 53000;
constexpr int kCardBadArgument = 51050;
constexpr int kPemDecodeFailed = 51650;
constexpr int kClientNotBase64 = 1010;
constexpr int kRandomTexts = 3000;
const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// OpenSSL's streaming decoder, which checks the alphabet and the padding;
// nullopt when it refuses the text.
std::optional<Bytes> OpenSslDecode(const std::string& text) {
    EVP_ENCODE_CTX* ctx = EVP_ENCODE_CTX_new();
    Bytes data(text.size() + 3);
    int length = 0;
    int last = 0;
    EVP_DecodeInit(ctx);
    const bool ok = EVP_DecodeUpdate(ctx, data.data(), &length,
                                     reinterpret_cast<const unsigned char*>(text.data()),
                                     static_cast<int>(text.size())) >= 0 &&
                    EVP_DecodeFinal(ctx, data.data() + length, &last) == 1;
    EVP_ENCODE_CTX_free(ctx);
    if (!ok) return std::nullopt;
    data.resize(static_cast<std::size_t>(length + last));
    return data;
}

int LibraryEncode(const Bytes& data, std::string* text) {
    text->assign(4 * ((data.size() + 2) / 3) + 4, '\0');
    unsigned length = static_cast<unsigned>(text->size());
    const int rc = vkEncodePEM(data.data(), static_cast<int>(data.size()), text->data(), &length);
    text->resize(rc == 0 ? length : 0);
    return rc;
}

int LibraryDecode(const std::string& text, Bytes* data) {
    data->assign(text.size() + 3, 0);
    unsigned length = static_cast<unsigned>(data->size());
    const int rc = vkDecodePEM(text.data(), static_cast<int>(text.size()), data->data(), &length);
    data->resize(rc == 0 ? length : 0);
    return rc;
}

void ExpectBothWays(const Bytes& data, const std::string& what) {
    std::string text;
    ASSERT_EQ(LibraryEncode(data, &text), 0) << what;
    ASSERT_EQ(text, diff::OpenSslBase64(data)) << what;
    ASSERT_EQ(OpenSslDecode(text), data) << what;
    Bytes decoded;
    ASSERT_EQ(LibraryDecode(diff::OpenSslBase64(data), &decoded), 0) << what;
    ASSERT_EQ(decoded, data) << what;
}

TEST(PemDifferential, EveryLengthUpTo300BothWays) {
    // Empty data is refused at the exports (PEM texts never carry nothing).
    std::string text;
    EXPECT_EQ(LibraryEncode(Bytes{}, &text), kBadArgument);
    for (std::size_t n = 1; n <= 300; ++n) {
        ExpectBothWays(diff::RandomBytes(n),
                       "length " + std::to_string(n) + " " + diff::ReplayHint());
    }
}

TEST(PemDifferential, RandomDataBothWays) {
    for (int i = 0; i < kRandomTexts / 3; ++i) {
        ExpectBothWays(diff::RandomBytes(Pick(1, 4000)),
                       "case " + std::to_string(i) + " " + diff::ReplayHint());
    }
}

// A random text of alphabet characters, now and then with "=", a blank or a
// character outside the alphabet, of a length that is mostly a multiple of 4.
std::string RandomText() {
    std::string text(diff::OneIn(5) ? Pick(1, 60) : 4 * Pick(1, 15), 'A');
    for (auto& c : text) c = kAlphabet[Pick(0, kAlphabet.size() - 1)];
    const std::size_t padding = Pick(0, 2);
    for (std::size_t i = 0; i < padding && i < text.size(); ++i) text[text.size() - 1 - i] = '=';
    if (diff::OneIn(6)) text[Pick(0, text.size() - 1)] = "=-*. \n\x80"[Pick(0, 6)];
    return text;
}

// A text outside the alphabet: "=" before the padding, or a character that is
// neither of the alphabet nor "=".
bool OutsideTheAlphabet(const std::string& text) {
    const std::size_t end = text.find_last_not_of('=');
    if (end == std::string::npos || text.size() - 1 - end > 2) return true;
    return text.substr(0, end + 1).find_first_not_of(kAlphabet) != std::string::npos;
}

// The card access library's documented rule for a text of whole groups: it
// is not validated. The padding is 2 when the last but one character is "=",
// else 1 when the last is, else 0; every character outside the alphabet
// ("=" included) counts as 0, that is as "A"; the groups decode as OpenSSL
// decodes them and the padding drops as many bytes from the end.
Bytes DecodedByTheRule(const std::string& text) {
    const std::size_t padding = text[text.size() - 2] == '=' ? 2 : (text.back() == '=' ? 1 : 0);
    std::string zeroed = text;
    for (auto& c : zeroed) {
        if (kAlphabet.find(c) == std::string::npos) c = 'A';
    }
    Bytes data(zeroed.size() / 4 * 3);
    EVP_DecodeBlock(data.data(), reinterpret_cast<const unsigned char*>(zeroed.data()),
                    static_cast<int>(zeroed.size()));
    data.resize(data.size() - padding);
    return data;
}

// The card client library's DecodePEMBlock; nullopt when it refuses the text,
// with its result in *rc.
std::optional<Bytes> ClientDecode(const clienttest::ClientApi& api, const std::string& text,
                                  int* rc) {
    Bytes data(text.size() + 3);
    int length = static_cast<int>(data.size());
    *rc = api.decodePem(text.data(), static_cast<int>(text.size()), data.data(), &length);
    if (*rc != 0) return std::nullopt;
    data.resize(static_cast<std::size_t>(length));
    return data;
}

// OpenSSL skips blanks and stops at "-" (a PEM footer); the client library
// refuses both.
bool OpenSslIsLenientWith(const std::string& text) {
    return text.find_first_of(" \n-") != std::string::npos;
}

class PemTexts : public ::testing::Test {
  protected:
    clienttest::ClientBuild client_{clienttest::kBuilds[0]};
};

// Both decoders on random texts. Over the alphabet with correct padding,
// both give OpenSSL's bytes. Outside it, the card access library decodes by
// its documented rule (DecodedByTheRule) where OpenSSL refuses, and the card
// client library refuses with 1010 whatever OpenSSL refuses, and also the
// blanks and the "-" OpenSSL lets pass.
TEST_F(PemTexts, RandomTextsDecodeAsOpenSslDecodesThem) {
    ASSERT_EQ(client_.Error(), "");
    int agreed = 0;
    int outside = 0;
    for (int i = 0; i < kRandomTexts; ++i) {
        const std::string text = RandomText();
        const std::optional<Bytes> reference = OpenSslDecode(text);
        Bytes decoded;
        const int rc = LibraryDecode(text, &decoded);
        int clientRc = 0;
        const std::optional<Bytes> client = ClientDecode(client_.Api(), text, &clientRc);
        const std::string what = "text \"" + text + "\" " + diff::ReplayHint();
        if (text.size() % 4 != 0) {
            // Shorter than a group, or groups that would overlap.
            ASSERT_EQ(rc, text.size() < 4 ? kCardBadArgument : kPemDecodeFailed) << what;
            ASSERT_EQ(clientRc, kClientNotBase64) << what;
        } else if (!OutsideTheAlphabet(text)) {
            ASSERT_TRUE(reference.has_value()) << what;
            ASSERT_EQ(rc, 0) << what;
            ASSERT_EQ(decoded, *reference) << what;
            ASSERT_EQ(client, reference) << "DecodePEMBlock " << clientRc << ", " << what;
            ++agreed;
        } else {
            ASSERT_EQ(rc, 0) << what;
            ASSERT_EQ(decoded, DecodedByTheRule(text)) << what;
            ASSERT_EQ(clientRc, kClientNotBase64) << what;
            ASSERT_TRUE(!reference.has_value() || OpenSslIsLenientWith(text)) << what;
            ++outside;
        }
    }
    EXPECT_GT(agreed, kRandomTexts / 3);
    EXPECT_GT(outside, kRandomTexts / 20);
}

// The rule on a few texts by hand: "Q.J!" is Q, 0, J, 0 for one decoder and
// no base64 for the other.
TEST_F(PemTexts, CharactersOutsideTheAlphabetCountAsZeroOrAreRefused) {
    ASSERT_EQ(client_.Error(), "");
    const struct {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"Q.J!", {0x40, 0x02, 0x40}},
        {"QUJD", {0x41, 0x42, 0x43}},  // its neighbour over the alphabet
        {"Q=JD", {0x40, 0x02, 0x43}},
        {"QU\x80"
         "D",
         {0x41, 0x40, 0x03}},
        {"QU=D", {0x41}},  // the last but one is "=": 2 padding
        {"Q===", {0x40}},
        {"QUJD====", {0x41, 0x42, 0x43, 0x00}},
    };
    for (const auto& c : cases) {
        const std::string text = c.text;
        Bytes decoded;
        EXPECT_EQ(LibraryDecode(text, &decoded), 0) << text;
        EXPECT_EQ(decoded, c.bytes) << text;
        EXPECT_EQ(DecodedByTheRule(text), c.bytes) << text;
        int clientRc = 0;
        const std::optional<Bytes> client = ClientDecode(client_.Api(), text, &clientRc);
        const bool overTheAlphabet = !OutsideTheAlphabet(text);
        EXPECT_EQ(clientRc, overTheAlphabet ? 0 : kClientNotBase64) << text;
        EXPECT_EQ(OpenSslDecode(text).has_value(), overTheAlphabet) << text;
        if (overTheAlphabet) {
            EXPECT_EQ(client, c.bytes) << text;
        }
    }
}

}  // namespace
