// SPDX-License-Identifier: Apache-2.0
// SHA-1 against the FIPS 180 examples and padding-boundary lengths, and the
// SHA-1 DigestInfo of PKCS#1.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TestSupport.h"
#include "security/Digest.h"

namespace vk {
namespace {

using test::Bytes;
using test::FromHex;
using test::FromText;
using test::ToHex;

// Checks Sha1 against known digests and BuildDigestInfo against the DER bytes it must produce,
// then the refusals of both. In both functions the length argument goes in as the capacity of the
// output and comes back as the number of bytes written. The refusal tables turn flags into null
// pointers and compare the exact status, and they fill the output with 0xEE beforehand to show
// that a refused call writes nothing.
struct DigestVector {
    const char* name;
    Bytes message;
    const char* digestHex;
};

// Takes the character first, the reverse of the std::string constructor. Both types convert to
// each other, so swapped arguments would still compile and give a wrong message.
std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

// SHA-1 appends one 80 byte and an 8-byte length, 9 bytes at least. 55 + 9 = 64 still fits one
// block, while 56 needs a second; 119 + 9 = 128 fills two blocks, while 120 needs a third.
std::vector<DigestVector> DigestVectors() {
    return {
        // FIPS 180 examples.
        {"abc", FromText("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"two_blocks", FromText("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"million_a", FromText(Repeat('a', 1000000)), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // Lengths around the 64-byte block and its 8-byte length field.
        {"a55", FromText(Repeat('a', 55)), "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
        {"a56", FromText(Repeat('a', 56)), "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
        {"a63", FromText(Repeat('a', 63)), "03f09f5b158a7a8cdad920bddc29b81c18a551f5"},
        {"a64", FromText(Repeat('a', 64)), "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
        {"a65", FromText(Repeat('a', 65)), "11655326c708d70319be2610e8a57d9a5b959d3b"},
        {"a119", FromText(Repeat('a', 119)), "ee971065aaa017e0632a8ca6c77bb3bf8b1dfc56"},
        {"a120", FromText(Repeat('a', 120)), "f34c1488385346a55709ba056ddd08280dd4c6d6"},
    };
}

class Sha1Vector : public testing::TestWithParam<DigestVector> {};

TEST_P(Sha1Vector, MatchesPublishedDigest) {
    const DigestVector& vector = GetParam();
    std::uint8_t digest[kSha1Length] = {};
    // The capacity is exactly the digest length, so these rows also prove that 20 bytes are
    // enough.
    std::uint32_t length = sizeof digest;
    ASSERT_EQ(Sha1(vector.message.data(), static_cast<std::uint32_t>(vector.message.size()), digest,
                   &length),
              0);
    EXPECT_EQ(length, kSha1Length);
    EXPECT_EQ(ToHex(digest, length), vector.digestHex);
}

INSTANTIATE_TEST_SUITE_P(Fips180, Sha1Vector, testing::ValuesIn(DigestVectors()), test::CaseName());

// With 32 bytes offered, the length must come down to 20 and the 12 bytes behind the digest must
// keep their fill.
TEST(Sha1, LargerCapacityWritesOnlyTwentyBytes) {
    const Bytes message = FromText("abc");
    Bytes out(32, 0xEE);
    std::uint32_t length = static_cast<std::uint32_t>(out.size());
    ASSERT_EQ(Sha1(message.data(), 3, out.data(), &length), 0);
    EXPECT_EQ(length, kSha1Length);
    EXPECT_TRUE(std::all_of(out.begin() + kSha1Length, out.end(),
                            [](std::uint8_t b) { return b == 0xEE; }));
}

// One call to Sha1 with its faults. The flags choose null pointers; the capacity is what the
// length variable holds when the call is made.
struct Sha1Refusal {
    const char* name;
    bool dataNull;
    std::uint32_t dataLength;
    bool digestNull;
    bool lengthNull;
    std::uint32_t capacity;
    int status;
};

class Sha1Refuses : public testing::TestWithParam<Sha1Refusal> {};

// The order of the checks is part of what is tested: null data, then a null digest or length, then
// empty input, then capacity. Rows with two faults fix it, such as empty input with capacity 19,
// which must report the empty input. An empty message is refused although SHA-1 defines a digest
// for it.
TEST_P(Sha1Refuses, BadArguments) {
    const Sha1Refusal& c = GetParam();
    const Bytes message = FromText("abc");
    Bytes digest(kSha1Length, 0xEE);
    std::uint32_t length = c.capacity;
    EXPECT_EQ(Sha1(c.dataNull ? nullptr : message.data(), c.dataLength,
                   c.digestNull ? nullptr : digest.data(), c.lengthNull ? nullptr : &length),
              c.status);
    // Holds for every row, including capacity 19, where a partial digest would have fitted.
    EXPECT_EQ(digest, Bytes(kSha1Length, 0xEE));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, Sha1Refuses,
    testing::Values(
        Sha1Refusal{"data_null", true, 3, false, false, 20, sha1_status::kDataNull},
        Sha1Refusal{"data_null_before_out_null", true, 3, true, false, 20, sha1_status::kDataNull},
        Sha1Refusal{"digest_null", false, 3, true, false, 20, sha1_status::kOutNull},
        Sha1Refusal{"length_null", false, 3, false, true, 20, sha1_status::kOutNull},
        Sha1Refusal{"out_null_before_empty", false, 0, true, false, 20, sha1_status::kOutNull},
        Sha1Refusal{"empty_input", false, 0, false, false, 20, sha1_status::kDataEmpty},
        Sha1Refusal{"empty_before_capacity", false, 0, false, false, 19, sha1_status::kDataEmpty},
        Sha1Refusal{"capacity_19", false, 3, false, false, 19, sha1_status::kCapacity},
        Sha1Refusal{"capacity_0", false, 3, false, false, 0, sha1_status::kCapacity}),
    test::CaseName());

TEST(BuildDigestInfo, PrefixesTheDigestWithTheSha1Header) {
    // PKCS#1 (RFC 8017, section 9.2, note 1): the DER of DigestInfo for SHA-1.
    const Bytes digest = FromHex("a9993e364706816aba3e25717850c26c9cd0d89d");
    // Four spare bytes make the capacity 39, so the next checks prove that the length is set to
    // 35: a 15-byte header and the 20-byte digest. The header's second byte, 21 hex, is 33, the
    // bytes that follow it.
    std::uint8_t out[kDigestInfoLength + 4] = {};
    std::uint32_t length = sizeof out;
    ASSERT_EQ(BuildDigestInfo(kDigestAlgorithmSha1, digest.data(), out, &length), 0);
    EXPECT_EQ(length, kDigestInfoLength);
    EXPECT_EQ(ToHex(out, length),
              "3021300906052b0e03021a05000414a9993e364706816aba3e25717850c26c9cd0d89d");
}

// The smallest capacity that works; the refusal table below has the other side of the limit with
// 34.
TEST(BuildDigestInfo, ExactCapacityIsEnough) {
    const Bytes digest(kSha1Length, 0x5A);
    Bytes out(kDigestInfoLength);
    std::uint32_t length = kDigestInfoLength;
    ASSERT_EQ(BuildDigestInfo(kDigestAlgorithmSha1, digest.data(), out.data(), &length), 0);
    // Eight hex digits are the first four bytes. With the digest compared at the end of the
    // buffer, this shows that both ends of the structure are in place.
    EXPECT_EQ(ToHex(out).substr(0, 8), "30213009");
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), out.end() - kSha1Length));
}

struct DigestInfoRefusal {
    const char* name;
    int algorithm;
    bool digestNull;
    bool outNull;
    bool lengthNull;
    std::uint32_t capacity;
    int status;
};

class BuildDigestInfoRefuses : public testing::TestWithParam<DigestInfoRefusal> {};

// A null output or null length gives the same status as a capacity that is too small; only a null
// digest has its own. No row combines two of these faults, so the order of the checks is left
// open, unlike for Sha1.
TEST_P(BuildDigestInfoRefuses, BadArguments) {
    const DigestInfoRefusal& c = GetParam();
    const Bytes digest(kSha1Length, 0x11);
    Bytes out(kDigestInfoLength, 0xEE);
    std::uint32_t length = c.capacity;
    EXPECT_EQ(BuildDigestInfo(c.algorithm, c.digestNull ? nullptr : digest.data(),
                              c.outNull ? nullptr : out.data(), c.lengthNull ? nullptr : &length),
              c.status);
    EXPECT_EQ(out, Bytes(kDigestInfoLength, 0xEE));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, BuildDigestInfoRefuses,
    testing::Values(
        DigestInfoRefusal{"digest_null", 0, true, false, false, 35,
                          digest_info_status::kDigestNull},
        DigestInfoRefusal{"capacity_34", 0, false, false, false, 34, digest_info_status::kCapacity},
        DigestInfoRefusal{"out_null", 0, false, true, false, 35, digest_info_status::kCapacity},
        DigestInfoRefusal{"length_null", 0, false, false, true, 35, digest_info_status::kCapacity},
        DigestInfoRefusal{"algorithm_1", 1, false, false, false, 35,
                          digest_info_status::kAlgorithm},
        DigestInfoRefusal{"algorithm_negative", -1, false, false, false, 35,
                          digest_info_status::kAlgorithm}),
    test::CaseName());

}  // namespace
}  // namespace vk
