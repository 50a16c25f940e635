// SPDX-License-Identifier: Apache-2.0
// PEM coding with the library's result codes.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "common/ErrorCodes.h"
#include "security/Pem.h"

namespace vk {
namespace {

using test::Bytes;
using test::FromText;

// Checks EncodePem and DecodePem, which here convert between bytes and bare Base64 text without
// header lines or a closing NUL. Both take a length variable that holds the output capacity on
// entry and the length written on return; when the output is too small it returns the length
// needed, so a caller can retry. Null pointers and zero lengths have one result code, lengths that
// cannot be right another, and a short buffer a third.
struct EncodeCase {
    const char* name;
    int dataLen;
    unsigned capacity;
    int result;
    // The value of the length variable after the call: the characters written on success, the
    // characters needed when the buffer is too small, and the unchanged capacity when the
    // arguments are refused.
    unsigned lengthAfter;
    const char* text;  // expected start of the buffer on success
};

class EncodePemCase : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodePemCase, ResultAndLength) {
    const EncodeCase& c = GetParam();
    // Gives 200 bytes, "abcd" followed by x, enough for the longest row, which reads 100. Six
    // bytes are therefore "abcdxx".
    const Bytes data = FromText(std::string(200, 'x').replace(0, 4, "abcd"));
    // '#' is not a Base64 character, so any character or NUL that is written shows up against it.
    std::string pem(300, '#');
    unsigned length = c.capacity;
    EXPECT_EQ(EncodePem(data.data(), c.dataLen, pem.data(), &length), c.result);
    EXPECT_EQ(length, c.lengthAfter);
    if (c.result == 0) {
        EXPECT_EQ(pem.substr(0, length), c.text);
        EXPECT_EQ(pem[length], '#') << "no NUL is written";
    } else {
        EXPECT_EQ(pem, std::string(300, '#')) << "nothing is written before the capacity check";
    }
}

// The text takes 4 characters for each started group of 3 bytes: 100 bytes make 34 groups, 136
// characters. For 3 bytes, capacity 2 is below the input length and is a bad argument, 3 is too
// small and reports 4, and 4 succeeds.
INSTANTIATE_TEST_SUITE_P(
    Lengths, EncodePemCase,
    testing::Values(EncodeCase{"three_bytes_in_four", 3, 4, err::kOk, 4, "YWJj"},
                    EncodeCase{"capacity_below_input", 3, 2, err::kCardBadArgument, 2, ""},
                    EncodeCase{"capacity_of_input", 3, 3, err::kCardBufferTooSmall, 4, ""},
                    EncodeCase{"four_bytes_need_eight", 4, 4, err::kCardBufferTooSmall, 8, ""},
                    EncodeCase{"four_bytes_in_eight", 4, 8, err::kOk, 8, "YWJjZA=="},
                    EncodeCase{"one_byte", 1, 1, err::kCardBufferTooSmall, 4, ""},
                    EncodeCase{"five_bytes_in_five", 5, 5, err::kCardBufferTooSmall, 8, ""},
                    EncodeCase{"six_bytes_in_seven", 6, 7, err::kCardBufferTooSmall, 8, ""},
                    EncodeCase{"hundred_bytes_in_hundred", 100, 100, err::kCardBufferTooSmall, 136,
                               ""},
                    EncodeCase{"hundred_bytes_in_135", 100, 135, err::kCardBufferTooSmall, 136, ""},
                    EncodeCase{"six_bytes_in_eight", 6, 8, err::kOk, 8, "YWJjZHh4"},
                    EncodeCase{"negative_length", -1, 300, err::kCardBadArgument, 300, ""}),
    test::CaseName());

// 128 bytes are 42 full groups and 2 bytes over, so 43 groups and 172 characters. The last group
// holds two bytes and ends in one '='.
TEST(EncodePem, SignatureOf128BytesNeeds172Characters) {
    const Bytes signature(128, 0xA5);
    std::string pem(200, '#');
    unsigned length = 171;
    EXPECT_EQ(EncodePem(signature.data(), 128, pem.data(), &length), err::kCardBufferTooSmall);
    EXPECT_EQ(length, 172u);
    // Uses the length that the refused call left behind as the capacity, the retry a caller would
    // make.
    ASSERT_EQ(EncodePem(signature.data(), 128, pem.data(), &length), err::kOk);
    EXPECT_EQ(length, 172u);
    EXPECT_EQ(pem.substr(168, 4), "paU=");
}

// A zero capacity is also below the input length, yet it must give the code for missing arguments,
// so that check has to come first. A negative length has the other code, as the table above shows.
TEST(EncodePem, RefusesMissingArguments) {
    const Bytes data = FromText("abc");
    char pem[8];
    unsigned length = 8;
    unsigned zero = 0;
    EXPECT_EQ(EncodePem(nullptr, 3, pem, &length), err::kBadArgument);
    EXPECT_EQ(EncodePem(data.data(), 0, pem, &length), err::kBadArgument);
    EXPECT_EQ(EncodePem(data.data(), 3, nullptr, &length), err::kBadArgument);
    EXPECT_EQ(EncodePem(data.data(), 3, pem, nullptr), err::kBadArgument);
    EXPECT_EQ(EncodePem(data.data(), 3, pem, &zero), err::kBadArgument);
}

// Here -1 stands for the text's own length, which is why the row for a negative length passes -2.
struct DecodeCase {
    const char* name;
    std::string pem;
    int pemLen;  // -1: the text's own length
    unsigned capacity;
    int result;
    Bytes data;  // expected bytes on success
};

class DecodePemCase : public testing::TestWithParam<DecodeCase> {};

// The capacity in a row must not exceed the 64 bytes of the output buffer. Failing rows stop after
// the result code, so their data stays empty.
TEST_P(DecodePemCase, ResultAndData) {
    const DecodeCase& c = GetParam();
    Bytes out(64, 0xEE);
    unsigned length = c.capacity;
    const int pemLen = c.pemLen == -1 ? static_cast<int>(c.pem.size()) : c.pemLen;
    ASSERT_EQ(DecodePem(c.pem.data(), pemLen, out.data(), &length), c.result);
    if (c.result != 0) return;
    ASSERT_EQ(length, c.data.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length), c.data);
}

// Fewer than 4 characters is a bad argument, while 5 characters, long enough but not a multiple of
// 4, is a decoding error. The last row passes 4 of 8 characters and must yield only "abc", so the
// length decides where reading ends.
INSTANTIATE_TEST_SUITE_P(
    Texts, DecodePemCase,
    testing::Values(DecodeCase{"four_chars_give_3", "YWJj", -1, 64, err::kOk, FromText("abc")},
                    DecodeCase{"two_pads_give_1", "YQ==", -1, 64, err::kOk, FromText("a")},
                    DecodeCase{"one_pad_gives_2", "YWI=", -1, 64, err::kOk, FromText("ab")},
                    DecodeCase{"three_chars", "YWJ", -1, 64, err::kCardBadArgument, {}},
                    DecodeCase{"negative_length", "YWJj", -2, 64, err::kCardBadArgument, {}},
                    DecodeCase{"does_not_fit", "YWJj", -1, 2, err::kCardBufferTooSmall, {}},
                    DecodeCase{"length_not_multiple_of_4", "YWJjZ", -1, 64, err::kPemDecode, {}},
                    DecodeCase{"only_the_given_length_is_read", "YWJjZGVm", 4, 64, err::kOk,
                               FromText("abc")}),
    test::CaseName());

// Eight characters without padding are two groups of 3 bytes, so 6 are needed and 5 is refused.
TEST(DecodePem, TooSmallReportsNeededLength) {
    unsigned length = 5;
    Bytes out(8);
    EXPECT_EQ(DecodePem("YWJjZGVm", 8, out.data(), &length), err::kCardBufferTooSmall);
    EXPECT_EQ(length, 6u);
}

// Length 0 belongs with the missing arguments, unlike 3 or -2 in the table above.
TEST(DecodePem, RefusesMissingArguments) {
    std::uint8_t data[8];
    unsigned length = 8;
    unsigned zero = 0;
    EXPECT_EQ(DecodePem(nullptr, 4, data, &length), err::kBadArgument);
    EXPECT_EQ(DecodePem("YWJj", 0, data, &length), err::kBadArgument);
    EXPECT_EQ(DecodePem("YWJj", 4, nullptr, &length), err::kBadArgument);
    EXPECT_EQ(DecodePem("YWJj", 4, data, nullptr), err::kBadArgument);
    EXPECT_EQ(DecodePem("YWJj", 4, data, &zero), err::kBadArgument);
}

}  // namespace
}  // namespace vk
