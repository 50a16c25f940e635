// SPDX-License-Identifier: Apache-2.0
// Base64 against RFC 4648 and an independent encoder, with the library's own
// rules: no validation on decoding, sizes reported before the capacity test.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <string>

#include "TestSupport.h"
#include "security/Base64.h"

namespace vk {
namespace {

using test::Bytes;
using test::FromText;

std::string Encode(const Bytes& data) {
    std::string text(Base64EncodedLength(data.size()), '\0');
    std::uint32_t length = static_cast<std::uint32_t>(text.size());
    EXPECT_EQ(
        Base64Encode(data.data(), static_cast<std::uint32_t>(data.size()), text.data(), &length),
        0);
    EXPECT_EQ(length, text.size());
    return text;
}

Bytes Decode(const std::string& text) {
    Bytes data(text.size(), 0xEE);
    std::uint32_t length = static_cast<std::uint32_t>(data.size());
    EXPECT_EQ(
        Base64Decode(text.data(), static_cast<std::uint32_t>(text.size()), data.data(), &length),
        0);
    data.resize(length);
    return data;
}

Bytes PseudoRandom(std::size_t length, std::uint32_t seed) {
    Bytes bytes(length);
    for (auto& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    return bytes;
}

struct Rfc4648Vector {
    const char* data;
    const char* text;
};

class Base64Rfc4648 : public testing::TestWithParam<Rfc4648Vector> {};

TEST_P(Base64Rfc4648, EncodesAndDecodes) {
    const Bytes data = FromText(GetParam().data);
    EXPECT_EQ(Encode(data), GetParam().text);
    EXPECT_EQ(Decode(GetParam().text), data);
}

// RFC 4648, section 10 (the empty string is refused, see below).
INSTANTIATE_TEST_SUITE_P(Section10, Base64Rfc4648,
                         testing::Values(Rfc4648Vector{"f", "Zg=="}, Rfc4648Vector{"fo", "Zm8="},
                                         Rfc4648Vector{"foo", "Zm9v"},
                                         Rfc4648Vector{"foob", "Zm9vYg=="},
                                         Rfc4648Vector{"fooba", "Zm9vYmE="},
                                         Rfc4648Vector{"foobar", "Zm9vYmFy"}));

TEST(Base64, AgreesWithOpenSslOnEveryLengthUpTo300) {
    for (std::size_t n = 1; n <= 300; ++n) {
        const Bytes data = PseudoRandom(n, static_cast<std::uint32_t>(n));
        std::string reference(4 * ((n + 2) / 3) + 1, '\0');
        const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(reference.data()),
                                            data.data(), static_cast<int>(n));
        reference.resize(static_cast<std::size_t>(written));

        const std::string text = Encode(data);
        ASSERT_EQ(text, reference) << "length " << n;
        ASSERT_EQ(Decode(text), data) << "length " << n;
    }
}

TEST(Base64, EveryByteValueRoundTrips) {
    Bytes data(256);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i);
    const std::string text = Encode(data);
    EXPECT_EQ(text.substr(0, 8), "AAECAwQF");
    EXPECT_EQ(text.substr(text.size() - 8), "/P3+/w==");
    EXPECT_EQ(Decode(text), data);
}

struct EncodeSizeCase {
    std::uint32_t dataLength;
    std::uint32_t textLength;
};

class Base64EncodeSize : public testing::TestWithParam<EncodeSizeCase> {};

TEST_P(Base64EncodeSize, ExactCapacityFitsAndOneLessIsRefused) {
    const auto [n, needed] = GetParam();
    const Bytes data = PseudoRandom(n, 7);
    std::string text(needed + 4, '#');

    std::uint32_t length = needed - 1;
    EXPECT_EQ(Base64Encode(data.data(), n, text.data(), &length), base64_status::kCapacity);
    EXPECT_EQ(length, needed) << "the needed size is reported";
    EXPECT_EQ(text, std::string(needed + 4, '#'));

    length = needed;
    ASSERT_EQ(Base64Encode(data.data(), n, text.data(), &length), 0);
    EXPECT_EQ(length, needed);
    EXPECT_EQ(text.substr(needed), "####") << "nothing after the text, no NUL";
}

INSTANTIATE_TEST_SUITE_P(Sizes, Base64EncodeSize,
                         testing::Values(EncodeSizeCase{1, 4}, EncodeSizeCase{2, 4},
                                         EncodeSizeCase{3, 4}, EncodeSizeCase{4, 8},
                                         EncodeSizeCase{10, 16}, EncodeSizeCase{20, 28},
                                         EncodeSizeCase{128, 172}, EncodeSizeCase{129, 172},
                                         EncodeSizeCase{130, 176}));

TEST(Base64Encode, RefusesBadArguments) {
    const Bytes data = FromText("abc");
    char text[8];
    std::uint32_t length = sizeof text;
    EXPECT_EQ(Base64Encode(data.data(), 0, text, &length), base64_status::kEmpty);
    EXPECT_EQ(Base64Encode(nullptr, 3, text, &length), base64_status::kEmpty);
    EXPECT_EQ(Base64Encode(data.data(), 3, text, nullptr), base64_status::kCapacity);
    EXPECT_EQ(Base64Encode(data.data(), 3, nullptr, &length), base64_status::kCapacity);
    EXPECT_EQ(length, 4u);
}

struct DecodeCase {
    const char* name;
    std::string text;
    Bytes data;
};

class Base64DecodeCase : public testing::TestWithParam<DecodeCase> {};

TEST_P(Base64DecodeCase, DecodesWithoutValidating) {
    const DecodeCase& c = GetParam();
    Bytes out(c.text.size() + 4, 0xEE);
    std::uint32_t length = static_cast<std::uint32_t>(out.size());
    ASSERT_EQ(
        Base64Decode(c.text.data(), static_cast<std::uint32_t>(c.text.size()), out.data(), &length),
        0);
    ASSERT_EQ(length, c.data.size());
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.begin()));
    EXPECT_TRUE(std::all_of(out.begin() + length, out.end(), [](auto b) { return b == 0xEE; }))
        << "writes no more than the result";
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Base64DecodeCase,
    testing::Values(DecodeCase{"no_padding_gives_3", "QUJD", FromText("ABC")},
                    DecodeCase{"one_pad_gives_2", "QUI=", FromText("AB")},
                    DecodeCase{"two_pads_give_1", "QQ==", FromText("A")},
                    // The second-to-last character alone decides on two padding bytes.
                    DecodeCase{"pad_then_char_gives_1", "QQ=B", FromText("A")},
                    // Characters outside the alphabet count as 0 ('A'), nothing is skipped.
                    DecodeCase{"newline_counts_as_zero", "QUJ\n", Bytes{0x41, 0x42, 0x40}},
                    DecodeCase{"blank_counts_as_zero", " UJD", Bytes{0x01, 0x42, 0x43}},
                    DecodeCase{"high_byte_counts_as_zero", std::string("QU\xFF") + "D",
                               Bytes{0x41, 0x40, 0x03}},
                    DecodeCase{"nul_counts_as_zero", std::string("QUJD\0\0\0\0", 8),
                               Bytes{0x41, 0x42, 0x43, 0x00, 0x00, 0x00}},
                    DecodeCase{"pad_inside_counts_as_zero", "QQ==QUJD",
                               Bytes{0x41, 0x00, 0x00, 0x41, 0x42, 0x43}},
                    DecodeCase{"all_padding_gives_1", "====", Bytes{0x00}},
                    DecodeCase{"multi_group_with_padding", "Zm9vYmE=", FromText("fooba")}),
    test::CaseName());

struct DecodeRefusal {
    const char* name;
    std::string text;
    std::uint32_t capacity;
    int status;
    std::uint32_t reportedLength;  // what *dataLength holds afterwards
};

class Base64DecodeRefuses : public testing::TestWithParam<DecodeRefusal> {};

TEST_P(Base64DecodeRefuses, WithStatus) {
    const DecodeRefusal& c = GetParam();
    Bytes out(16, 0xEE);
    std::uint32_t length = c.capacity;
    EXPECT_EQ(
        Base64Decode(c.text.data(), static_cast<std::uint32_t>(c.text.size()), out.data(), &length),
        c.status);
    EXPECT_EQ(length, c.reportedLength);
    EXPECT_EQ(out, Bytes(16, 0xEE));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, Base64DecodeRefuses,
    testing::Values(DecodeRefusal{"empty", "", 16, base64_status::kEmpty, 16},
                    DecodeRefusal{"three_chars", "QUJ", 16, base64_status::kEmpty, 16},
                    DecodeRefusal{"five_chars", "QUJDR", 16, base64_status::kLength, 16},
                    DecodeRefusal{"seven_chars", "QUJDRA=", 16, base64_status::kLength, 16},
                    DecodeRefusal{"capacity_2_for_3", "QUJD", 2, base64_status::kCapacity, 3},
                    DecodeRefusal{"capacity_1_for_2", "QUI=", 1, base64_status::kCapacity, 2},
                    DecodeRefusal{"capacity_0_for_1", "QQ==", 0, base64_status::kCapacity, 1},
                    DecodeRefusal{"capacity_5_for_6", "QUJDREVG", 5, base64_status::kCapacity, 6}),
    test::CaseName());

TEST(Base64Decode, RefusesMissingPointers) {
    const std::string text = "QUJD";
    Bytes out(4);
    std::uint32_t length = 4;
    EXPECT_EQ(Base64Decode(nullptr, 4, out.data(), &length), base64_status::kEmpty);
    EXPECT_EQ(Base64Decode(text.data(), 4, out.data(), nullptr), base64_status::kCapacity);
    EXPECT_EQ(Base64Decode(text.data(), 4, nullptr, &length), base64_status::kCapacity);
    EXPECT_EQ(length, 3u);
}

}  // namespace
}  // namespace vk
