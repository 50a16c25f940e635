// SPDX-License-Identifier: Apache-2.0
// PKCS#1 v1.5 block padding of both types, its removal, and byte reversal.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "TestSupport.h"
#include "common/ErrorCodes.h"
#include "security/RsaBlock.h"

namespace vk {
namespace {

using test::Bytes;

// length bytes counting up from first. One spare byte keeps data() non-null
// for length 0, so the empty input is passed as a real pointer.
Bytes Sequence(std::size_t length, std::uint8_t first = 1) {
    Bytes bytes(length + 1);
    std::iota(bytes.begin(), bytes.end(), first);
    bytes.pop_back();
    return bytes;
}

bool AllEqual(Bytes::const_iterator begin, Bytes::const_iterator end, std::uint8_t value) {
    return std::all_of(begin, end, [value](std::uint8_t b) { return b == value; });
}

bool NoneZero(Bytes::const_iterator begin, Bytes::const_iterator end) {
    return std::none_of(begin, end, [](std::uint8_t b) { return b == 0; });
}

// --- Signature blocks (type 1) ---

class PadSignatureLength : public testing::TestWithParam<std::uint32_t> {};

TEST_P(PadSignatureLength, LaysOutTypeOneBlock) {
    const std::uint32_t n = GetParam();
    const Bytes input = Sequence(n);
    Bytes block(kRsaBlockLength + 8, 0xEE);
    std::uint32_t length = static_cast<std::uint32_t>(block.size());
    ASSERT_EQ(PadSignatureBlock(input.data(), n, kRsaBlockLength, block.data(), &length), 0);
    ASSERT_EQ(length, kRsaBlockLength);

    const std::size_t separator = kRsaBlockLength - 1 - n;
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x01);
    EXPECT_TRUE(AllEqual(block.begin() + 2, block.begin() + separator, 0xFF));
    EXPECT_EQ(block[separator], 0x00);
    EXPECT_TRUE(std::equal(input.begin(), input.end(), block.begin() + separator + 1));
    EXPECT_TRUE(AllEqual(block.begin() + kRsaBlockLength, block.end(), 0xEE));
}

// 35 = a SHA-1 DigestInfo (90 bytes of FF); 125 leaves no FF at all.
INSTANTIATE_TEST_SUITE_P(Lengths, PadSignatureLength,
                         testing::Values(0u, 1u, 20u, 35u, 117u, 125u));

TEST(PadSignatureBlock, DigestInfoGetsNinetyFillBytes) {
    const Bytes digestInfo = Sequence(35, 0x30);
    Bytes block(kRsaBlockLength);
    std::uint32_t length = kRsaBlockLength;
    ASSERT_EQ(PadSignatureBlock(digestInfo.data(), 35, kRsaBlockLength, block.data(), &length), 0);
    EXPECT_EQ(std::count(block.begin(), block.end(), 0xFF), 90);
    EXPECT_EQ(block[92], 0x00);
    EXPECT_EQ(block[93], 0x30);
}

struct PadSignatureRefusal {
    const char* name;
    bool inputNull;
    std::uint32_t inputLength;
    std::uint32_t blockLength;
    bool outNull;
    bool lengthNull;
    std::uint32_t capacity;
    int status;
};

class PadSignatureRefuses : public testing::TestWithParam<PadSignatureRefusal> {};

TEST_P(PadSignatureRefuses, BadArguments) {
    const PadSignatureRefusal& c = GetParam();
    const Bytes input = Sequence(200);
    Bytes block(kRsaBlockLength, 0xEE);
    std::uint32_t length = c.capacity;
    EXPECT_EQ(
        PadSignatureBlock(c.inputNull ? nullptr : input.data(), c.inputLength, c.blockLength,
                          c.outNull ? nullptr : block.data(), c.lengthNull ? nullptr : &length),
        c.status);
    EXPECT_TRUE(AllEqual(block.begin(), block.end(), 0xEE));
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PadSignatureRefuses,
    testing::Values(PadSignatureRefusal{"input_null", true, 35, 128, false, false, 128,
                                        pad_signature_status::kInputNull},
                    PadSignatureRefusal{"capacity_127", false, 35, 128, false, false, 127,
                                        pad_signature_status::kCapacity},
                    PadSignatureRefusal{"out_null", false, 35, 128, true, false, 128,
                                        pad_signature_status::kCapacity},
                    PadSignatureRefusal{"length_null", false, 35, 128, false, true, 128,
                                        pad_signature_status::kCapacity},
                    PadSignatureRefusal{"input_126", false, 126, 128, false, false, 128,
                                        pad_signature_status::kLength},
                    PadSignatureRefusal{"block_256", false, 35, 256, false, false, 256,
                                        pad_signature_status::kLength},
                    PadSignatureRefusal{"block_64", false, 35, 64, false, false, 128,
                                        pad_signature_status::kLength}),
    test::CaseName());

// --- Encryption blocks (type 2) ---

class PadEncryptionLength : public testing::TestWithParam<std::uint32_t> {};

TEST_P(PadEncryptionLength, LaysOutTypeTwoBlockWithNonZeroFill) {
    const std::uint32_t n = GetParam();
    const Bytes data = Sequence(n, 0x41);
    Bytes block(kRsaBlockLength + 4, 0xEE);
    ASSERT_EQ(PadEncryptionBlock(data.data(), n, block.data(), kRsaBlockLength), 0);

    const std::size_t separator = kRsaBlockLength - 1 - n;
    EXPECT_EQ(block[0], 0x00);
    EXPECT_EQ(block[1], 0x02);
    EXPECT_TRUE(NoneZero(block.begin() + 2, block.begin() + separator));
    EXPECT_EQ(block[separator], 0x00);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), block.begin() + separator + 1));
    EXPECT_TRUE(AllEqual(block.begin() + kRsaBlockLength, block.end(), 0xEE));
}

// 16 = an envelope key (109 random bytes); 117 leaves the minimum of 8.
INSTANTIATE_TEST_SUITE_P(Lengths, PadEncryptionLength, testing::Values(0u, 1u, 16u, 24u, 117u));

TEST(PadEncryptionBlock, DrawsFreshBytesOnEveryCall) {
    const Bytes data = Sequence(16);
    Bytes first(kRsaBlockLength);
    Bytes second(kRsaBlockLength);
    ASSERT_EQ(PadEncryptionBlock(data.data(), 16, first.data(), kRsaBlockLength), 0);
    ASSERT_EQ(PadEncryptionBlock(data.data(), 16, second.data(), kRsaBlockLength), 0);
    EXPECT_NE(first, second);
}

TEST(PadEncryptionBlock, FillHasNoZeroAcrossManyBlocks) {
    // 200 blocks hold 21,800 fill bytes: a fill that let zeros through would
    // show about 85 of them.
    const Bytes data = Sequence(16);
    Bytes block(kRsaBlockLength);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(PadEncryptionBlock(data.data(), 16, block.data(), kRsaBlockLength), 0);
        ASSERT_TRUE(NoneZero(block.begin() + 2, block.begin() + 111)) << "block " << i;
    }
}

struct PadEncryptionRefusal {
    const char* name;
    bool dataNull;
    std::uint32_t dataLength;
    bool outNull;
    std::uint32_t capacity;
};

class PadEncryptionRefuses : public testing::TestWithParam<PadEncryptionRefusal> {};

TEST_P(PadEncryptionRefuses, WithBadArgumentCode) {
    const PadEncryptionRefusal& c = GetParam();
    const Bytes data = Sequence(200);
    Bytes block(kRsaBlockLength, 0xEE);
    EXPECT_EQ(PadEncryptionBlock(c.dataNull ? nullptr : data.data(), c.dataLength,
                                 c.outNull ? nullptr : block.data(), c.capacity),
              err::kCardBadArgument);
    EXPECT_TRUE(AllEqual(block.begin(), block.end(), 0xEE));
}

INSTANTIATE_TEST_SUITE_P(Statuses, PadEncryptionRefuses,
                         testing::Values(PadEncryptionRefusal{"data_null", true, 16, false, 128},
                                         PadEncryptionRefusal{"out_null", false, 16, true, 128},
                                         PadEncryptionRefusal{"data_118", false, 118, false, 128},
                                         PadEncryptionRefusal{"capacity_127", false, 16, false,
                                                              127}),
                         test::CaseName());

// --- Unpadding ---

TEST(UnpadBlock, RecoversWhatEitherPaddingWrapped) {
    for (const std::uint32_t n : {0u, 1u, 16u, 35u, 117u}) {
        const Bytes data = Sequence(n, 0x61);
        Bytes signatureBlock(kRsaBlockLength);
        std::uint32_t blockLength = kRsaBlockLength;
        ASSERT_EQ(
            PadSignatureBlock(data.data(), n, kRsaBlockLength, signatureBlock.data(), &blockLength),
            0);
        Bytes encryptionBlock(kRsaBlockLength);
        ASSERT_EQ(PadEncryptionBlock(data.data(), n, encryptionBlock.data(), kRsaBlockLength), 0);

        for (const Bytes* block : {&signatureBlock, &encryptionBlock}) {
            Bytes out(kRsaBlockLength, 0xEE);
            std::uint32_t length = kRsaBlockLength;
            ASSERT_EQ(UnpadBlock(block->data(), kRsaBlockLength, out.data(), &length), 0);
            ASSERT_EQ(length, n);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin())) << "length " << n;
        }
    }
}

// A block of 128 bytes: 00, type, then the given bytes at the given indexes,
// all other bytes 0x33.
Bytes BlockWith(std::uint8_t type, std::initializer_list<std::pair<std::size_t, std::uint8_t>> at,
                std::size_t size = kRsaBlockLength) {
    Bytes block(size, 0x33);
    block[0] = 0x00;
    block[1] = type;
    for (const auto& [index, value] : at) block[index] = value;
    return block;
}

struct UnpadCase {
    const char* name;
    Bytes block;
    int result;
    std::uint32_t resultLength;
};

class UnpadBlockCase : public testing::TestWithParam<UnpadCase> {};

TEST_P(UnpadBlockCase, FindsTheFirstSeparator) {
    const UnpadCase& c = GetParam();
    Bytes out(kRsaBlockLength, 0xEE);
    std::uint32_t length = kRsaBlockLength;
    ASSERT_EQ(
        UnpadBlock(c.block.data(), static_cast<std::uint32_t>(c.block.size()), out.data(), &length),
        c.result);
    if (c.result != 0) return;
    EXPECT_EQ(length, c.resultLength);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + length,
                           c.block.begin() + (kRsaBlockLength - c.resultLength)));
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, UnpadBlockCase,
    testing::Values(
        UnpadCase{"separator_at_2_gives_125", BlockWith(0x02, {{2, 0x00}}), 0, 125},
        UnpadCase{"separator_at_127_gives_0", BlockWith(0x01, {{127, 0x00}}), 0, 0},
        UnpadCase{"first_separator_wins", BlockWith(0x02, {{50, 0x00}, {90, 0x00}}), 0, 77},
        UnpadCase{"fill_not_checked", BlockWith(0x01, {{3, 0x12}, {10, 0x00}}), 0, 117},
        UnpadCase{"longer_block_reads_first_128", BlockWith(0x02, {{100, 0x00}}, 140), 0, 27},
        UnpadCase{"type_3", BlockWith(0x03, {{10, 0x00}}), err::kCardBadArgument, 0},
        UnpadCase{"type_0", BlockWith(0x00, {{10, 0x00}}), err::kCardBadArgument, 0},
        UnpadCase{"leading_01", BlockWith(0x02, {{0, 0x01}, {10, 0x00}}), err::kCardBadArgument, 0},
        UnpadCase{"no_separator", BlockWith(0x02, {}), err::kRsaDecryptFailed, 0},
        UnpadCase{"separator_only_beyond_128", BlockWith(0x02, {{130, 0x00}}, 140),
                  err::kRsaDecryptFailed, 0}),
    test::CaseName());

TEST(UnpadBlock, RefusesBadArguments) {
    const Bytes block = BlockWith(0x02, {{10, 0x00}});
    Bytes out(kRsaBlockLength);
    std::uint32_t length = kRsaBlockLength;
    EXPECT_EQ(UnpadBlock(nullptr, kRsaBlockLength, out.data(), &length), err::kCardBadArgument);
    EXPECT_EQ(UnpadBlock(block.data(), kRsaBlockLength - 1, out.data(), &length),
              err::kCardBadArgument);
    EXPECT_EQ(UnpadBlock(block.data(), kRsaBlockLength, nullptr, &length), err::kCardBadArgument);
    EXPECT_EQ(UnpadBlock(block.data(), kRsaBlockLength, out.data(), nullptr),
              err::kCardBadArgument);
}

TEST(UnpadBlock, CapacityBelowResultIsRefusedWithoutWriting) {
    const Bytes block = BlockWith(0x02, {{10, 0x00}});  // 117 bytes of result
    Bytes out(kRsaBlockLength, 0xEE);
    std::uint32_t length = 116;
    EXPECT_EQ(UnpadBlock(block.data(), kRsaBlockLength, out.data(), &length),
              err::kCardBadArgument);
    EXPECT_TRUE(AllEqual(out.begin(), out.end(), 0xEE));
    length = 117;
    EXPECT_EQ(UnpadBlock(block.data(), kRsaBlockLength, out.data(), &length), 0);
    EXPECT_EQ(length, 117u);
}

// --- Byte reversal ---

TEST(ReverseBytes, ReversesIntoSeparateBuffer) {
    for (const std::uint32_t n : {1u, 2u, 3u, 20u, 128u}) {
        const Bytes input = Sequence(n);
        Bytes out(n + 2, 0xEE);
        std::uint32_t length = n + 2;
        ASSERT_EQ(ReverseBytes(input.data(), n, out.data(), &length), 0);
        EXPECT_EQ(length, n);
        EXPECT_TRUE(std::equal(input.rbegin(), input.rend(), out.begin())) << "length " << n;
        EXPECT_TRUE(AllEqual(out.begin() + n, out.end(), 0xEE));
    }
}

TEST(ReverseBytes, ReversesInPlace) {
    Bytes buffer = Sequence(128);
    const Bytes expected(buffer.rbegin(), buffer.rend());
    std::uint32_t length = 128;
    ASSERT_EQ(ReverseBytes(buffer.data(), 128, buffer.data(), &length), 0);
    EXPECT_EQ(buffer, expected);
}

TEST(ReverseBytes, RefusesBadArguments) {
    const Bytes input = Sequence(8);
    Bytes out(8, 0xEE);
    std::uint32_t length = 8;
    EXPECT_EQ(ReverseBytes(nullptr, 8, out.data(), &length), reverse_status::kInputNull);
    EXPECT_EQ(ReverseBytes(input.data(), 8, nullptr, &length), reverse_status::kOutNullOrEmpty);
    EXPECT_EQ(ReverseBytes(input.data(), 8, out.data(), nullptr), reverse_status::kOutNullOrEmpty);
    EXPECT_EQ(ReverseBytes(input.data(), 0, out.data(), &length), reverse_status::kOutNullOrEmpty);
    length = 7;
    EXPECT_EQ(ReverseBytes(input.data(), 8, out.data(), &length), reverse_status::kCapacity);
    EXPECT_TRUE(AllEqual(out.begin(), out.end(), 0xEE));
}

}  // namespace
}  // namespace vk
