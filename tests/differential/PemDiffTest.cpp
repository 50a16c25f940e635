// vkEncodePEM and vkDecodePEM against OpenSSL's base64 coder, both ways:
// every length from 0 to 300 and random texts.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <optional>
#include <string>

#include "DifferentialSupport.h"
#include "vkVeskaApp.h"

namespace {

using diff::Bytes;
using diff::Pick;

constexpr int kBadArgument = 53000;
constexpr int kCardBadArgument = 51050;
constexpr int kPemDecodeFailed = 51650;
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

// The documented decoder rule: texts are not validated, so one with "="
// before its last two characters or a character outside the alphabet
// decodes (that character counting as 0) where OpenSSL refuses it.
bool OutsideTheAlphabet(const std::string& text) {
    const std::size_t end = text.find_last_not_of('=');
    if (end == std::string::npos || text.size() - 1 - end > 2) return true;
    return text.substr(0, end + 1).find_first_not_of(kAlphabet) != std::string::npos;
}

TEST(PemDifferential, RandomTextsDecodeAsOpenSslDecodesThem) {
    int agreed = 0;
    for (int i = 0; i < kRandomTexts; ++i) {
        const std::string text = RandomText();
        const std::optional<Bytes> reference = OpenSslDecode(text);
        Bytes decoded;
        const int rc = LibraryDecode(text, &decoded);
        const std::string what = "text \"" + text + "\" " + diff::ReplayHint();
        if (text.size() % 4 != 0) {
            // Shorter than a group, or groups that would overlap.
            ASSERT_EQ(rc, text.size() < 4 ? kCardBadArgument : kPemDecodeFailed) << what;
        } else if (!OutsideTheAlphabet(text)) {
            ASSERT_TRUE(reference.has_value()) << what;
            ASSERT_EQ(rc, 0) << what;
            ASSERT_EQ(decoded, *reference) << what;
            ++agreed;
        }
        // Otherwise OpenSSL's answer is no reference: it skips blanks and
        // stops at "-" (a PEM footer), where the library counts such a
        // character as 0.
    }
    EXPECT_GT(agreed, kRandomTexts / 3);
}

}  // namespace
