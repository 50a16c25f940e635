// SPDX-License-Identifier: Apache-2.0
// The signature text encoders on their own, against OpenSSL's base64.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "ProviderTestSupport.h"
#include "provider/TextEncoder.h"

namespace {

using provider_test::Bytes;

// Since 37 is odd, the values repeat only after 256 bytes, so within the lengths used here no two
// bytes are equal and a swapped or skipped byte shows. The sequence starts 11, 48, 85.
Bytes Counting(std::size_t n) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<unsigned char>(i * 37 + 11);
    return bytes;
}

// Two texts sort to the same string only if they hold the same symbols equally often, whatever
// their order.
std::string Sorted(std::string_view text) {
    std::string sorted(text);
    std::sort(sorted.begin(), sorted.end());
    return sorted;
}

// The 48 bytes whose standard base64 is the standard symbols in order: the
// encoders write them as their alphabets, each a reordering of the standard
// symbols, the two different and neither the standard one.
TEST(SignatureAlphabets, ArePermutationsOfTheStandardSymbols) {
    // The 64 symbols carry the values 0 to 63 in order and need no padding, giving 64 / 4 * 3 = 48
    // bytes. Encoding them writes the symbol for value i at position i, so the output is the
    // encoder's alphabet itself.
    const Bytes everyValue = provider_test::FromBase64(std::string(provider_test::kStandard));
    ASSERT_EQ(everyValue.size(), 48u);
    const tkv::SingleTextEncoder single;
    const tkv::DoubleTextEncoder twice;
    std::string written[2];
    for (const tkv::TextEncoder* encoder : {static_cast<const tkv::TextEncoder*>(&single),
                                            static_cast<const tkv::TextEncoder*>(&twice)}) {
        std::string& out = written[encoder == &single ? 0 : 1];
        // '#' is in none of the alphabets, so a position left unwritten fails the sorted
        // comparison below.
        out.assign(64, '#');
        // Capacity on the way in, number of symbols written on the way out.
        unsigned length = static_cast<unsigned>(out.size());
        ASSERT_EQ(encoder->EncodeOnce(out.data(), &length, everyValue.data(), everyValue.size()),
                  0);
        ASSERT_EQ(length, 64u);
        EXPECT_EQ(Sorted(out), Sorted(provider_test::kStandard));
        EXPECT_NE(out, provider_test::kStandard);
    }
    EXPECT_EQ(written[0], provider_test::kAlphabetOne);
    EXPECT_EQ(written[1], provider_test::kAlphabetTwo);
}

TEST(TextEncoder, OnePassIsBase64InTheEncodersAlphabet) {
    const tkv::SingleTextEncoder single;
    const tkv::DoubleTextEncoder twice;
    // Covers each remainder modulo 3, hence each padding form, and goes just past the 128 bytes of
    // a signature.
    for (std::size_t n = 1; n <= 130; ++n) {
        const Bytes data = Counting(n);
        for (const tkv::TextEncoder* encoder : {static_cast<const tkv::TextEncoder*>(&single),
                                                static_cast<const tkv::TextEncoder*>(&twice)}) {
            const std::string_view alphabet =
                encoder == &single ? provider_test::kAlphabetOne : provider_test::kAlphabetTwo;
            // Exactly the padded length, with no spare byte: 4 symbols for n = 1, 176 for n = 130.
            std::string out(4 * ((n + 2) / 3), '#');
            unsigned length = static_cast<unsigned>(out.size());
            ASSERT_EQ(encoder->EncodeOnce(out.data(), &length, data.data(), n), 0) << n;
            ASSERT_EQ(length, out.size()) << n;
            // A symbol outside the alphabet makes the decoder return no bytes, which cannot equal
            // data since n is at least 1.
            EXPECT_EQ(provider_test::DecodeWithAlphabet(alphabet, out), data) << n;
            const std::size_t firstPad = out.find('=');
            EXPECT_TRUE(firstPad == std::string::npos ||
                        out.find_first_not_of('=', firstPad) == std::string::npos);
        }
    }
}

TEST(TextEncoder, CapacityMustHoldEveryGroup) {
    const tkv::SingleTextEncoder single;
    const struct {
        std::size_t bytes;
        const char* ending;
    } cases[] = {{1, "=="}, {2, "="}, {3, ""}};
    for (const auto& c : cases) {
        const Bytes data = Counting(c.bytes);
        char out[5] = {'#', '#', '#', '#', '#'};
        // One short of a group: the call must refuse before it writes its first symbol.
        unsigned length = 3;
        EXPECT_EQ(single.EncodeOnce(out, &length, data.data(), c.bytes), -2);
        EXPECT_EQ(out[0], '#');
        length = 4;
        ASSERT_EQ(single.EncodeOnce(out, &length, data.data(), c.bytes), 0);
        EXPECT_EQ(length, 4u);
        EXPECT_EQ(std::string(out, 4).substr(4 - std::strlen(c.ending)), c.ending);
        EXPECT_EQ(out[4], '#');  // no terminator
    }
    char out[4];
    unsigned length = sizeof out;
    EXPECT_EQ(single.EncodeOnce(out, &length, Counting(1).data(), 0), 0);
    EXPECT_EQ(length, 0u);
    // length is still 0 from the call above, yet the answer is -1 and not -2: a null pointer is
    // reported ahead of a lack of room.
    EXPECT_EQ(single.EncodeOnce(nullptr, &length, Counting(1).data(), 1), -1);
    EXPECT_EQ(single.EncodeOnce(out, &length, nullptr, 1), -1);
}

// The first pass turns 128 bytes into 4 * 43 = 172 symbols, the second turns those into 4 * 58 =
// 232.
TEST(TextEncoder, DoubleEncodingOfASignatureTakes232Symbols) {
    const tkv::DoubleTextEncoder twice;
    const Bytes signature = Counting(128);
    std::string out(300, '\0');
    unsigned length = 232 - 1;
    EXPECT_EQ(twice.Encode(out.data(), &length, signature.data(), signature.size()), -2);
    length = 172;  // the single-pass length is not enough
    EXPECT_EQ(twice.Encode(out.data(), &length, signature.data(), signature.size()), -2);
    length = 232;
    ASSERT_EQ(twice.Encode(out.data(), &length, signature.data(), signature.size()), 0);
    ASSERT_EQ(length, 232u);
    // The passes are undone in reverse. Only the outer one uses the encoder's own alphabet; the
    // inner text is standard base64, so it is decoded without mapping.
    const Bytes first =
        provider_test::DecodeWithAlphabet(provider_test::kAlphabetTwo, out.substr(0, 232));
    EXPECT_EQ(provider_test::FromBase64(std::string(first.begin(), first.end())), signature);

    // Unlike EncodeOnce, Encode rejects empty input with -1, and a capacity of zero also gives -1
    // where a merely short one gives -2.
    unsigned zero = 0;
    EXPECT_EQ(twice.Encode(out.data(), &length, signature.data(), 0), -1);
    EXPECT_EQ(twice.Encode(out.data(), &zero, signature.data(), 1), -1);
    EXPECT_EQ(twice.Encode(out.data(), nullptr, signature.data(), 1), -1);
    EXPECT_EQ(twice.Encode(nullptr, &length, signature.data(), 1), -1);
    EXPECT_EQ(twice.Encode(out.data(), &length, nullptr, 1), -1);
}

}  // namespace
