// SPDX-License-Identifier: Apache-2.0
// DES and two-key triple DES against published known-answer vectors, the
// secure-messaging MAC, and the decipher-and-unpad routine of card records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "TestSupport.h"
#include "common/ErrorCodes.h"
#include "security/Des.h"

namespace vk {
namespace {

using test::Bytes;
using test::FromHex;
using test::FromText;
using test::ToHex;

// Checks the DES routines against fixed answers: single blocks, two-key triple DES, ECB runs, the
// MAC, and deciphering with padding removal. The vector tables hold hex text; RunBlock turns a row
// into bytes, calls the block function and gives hex back, so each table serves both directions.
// The unpad tests have no stored ciphertext: Encipher makes it with DesEncryptEcb under the shared
// kRecordKey, so a fault in ECB enciphering shows up there as well. Comparisons are made on text,
// so new rows need lower-case hex like the present ones.
struct BlockVector {
    const char* source;
    const char* key;
    const char* plain;
    const char* cipher;
};

// Many rows share one source, and GoogleTest needs a unique name for each instance, so the row's
// index is appended: the first rows become fips81_0, vartext_1, vartext_2. A source may hold only
// letters, digits and underscores.
std::string VectorName(const testing::TestParamInfo<BlockVector>& info) {
    return std::string(info.param.source) + "_" + std::to_string(info.index);
}

using BlockFunction = int (*)(const std::uint8_t*, std::uint8_t*, const std::uint8_t*);

// Takes key and block as bare pointers, so nothing here checks their sizes: the input needs 16 hex
// digits, the key 16 for single DES and 32 for triple DES.
std::string RunBlock(BlockFunction function, const char* keyHex, const char* inHex) {
    const Bytes key = FromHex(keyHex);
    const Bytes in = FromHex(inHex);
    std::uint8_t out[kDesBlockLength] = {};
    // EXPECT is used because ASSERT cannot appear in a function that returns a value. The status
    // matters on its own: the varkey rows have an all-zero plaintext, so a decipher call that
    // failed without writing would still leave the expected text in the zeroed buffer.
    EXPECT_EQ(function(in.data(), out, key.data()), 0);
    return ToHex(out, sizeof out);
}

// Runs every row both ways, so one row proves that enciphering gives the listed cipher and that
// deciphering leads back to the plaintext.
class DesVector : public testing::TestWithParam<BlockVector> {};

TEST_P(DesVector, Encrypts) {
    EXPECT_EQ(RunBlock(DesEncrypt, GetParam().key, GetParam().plain), GetParam().cipher);
}

TEST_P(DesVector, Decrypts) {
    EXPECT_EQ(RunBlock(DesDecrypt, GetParam().key, GetParam().cipher), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(
    Published, DesVector,
    testing::Values(
        // FIPS 81 example key and the block "Now is t".
        BlockVector{"fips81", "0123456789abcdef", "4e0cc1c04a23d746", "3fa40e8a984d4815"},
        // NIST SP 800-17, variable plaintext known-answer test (key 01..01).
        BlockVector{"vartext", "0101010101010101", "8000000000000000", "95f8a5e5dd31d900"},
        BlockVector{"vartext", "0101010101010101", "4000000000000000", "dd7f121ca5015619"},
        BlockVector{"vartext", "0101010101010101", "2000000000000000", "2e8653104f3834ea"},
        BlockVector{"vartext", "0101010101010101", "1000000000000000", "4bd388ff6cd81d4f"},
        BlockVector{"vartext", "0101010101010101", "0800000000000000", "20b9e767b2fb1456"},
        BlockVector{"vartext", "0101010101010101", "0400000000000000", "55579380d77138ef"},
        BlockVector{"vartext", "0101010101010101", "0200000000000000", "6cc5defaaf04512f"},
        BlockVector{"vartext", "0101010101010101", "0100000000000000", "0d9f279ba5d87260"},
        BlockVector{"vartext", "0101010101010101", "0080000000000000", "d9031b0271bd5a0a"},
        BlockVector{"vartext", "0101010101010101", "0040000000000000", "424250b37c3dd951"},
        // NIST SP 800-17, variable key known-answer test (plaintext 0).
        BlockVector{"varkey", "8001010101010101", "0000000000000000", "95a8d72813daa94d"},
        BlockVector{"varkey", "4001010101010101", "0000000000000000", "0eec1487dd8c26d5"},
        BlockVector{"varkey", "2001010101010101", "0000000000000000", "7ad16ffb79c45926"},
        BlockVector{"varkey", "1001010101010101", "0000000000000000", "d3746294ca6a6cf3"},
        BlockVector{"varkey", "0801010101010101", "0000000000000000", "809f5f873c1fd761"},
        BlockVector{"varkey", "0401010101010101", "0000000000000000", "c02faffec989d1fc"},
        BlockVector{"varkey", "0201010101010101", "0000000000000000", "4615aa1d33e72f10"},
        // NIST SP 800-17, substitution table known-answer test.
        BlockVector{"subtab", "7ca110454a1a6e57", "01a1d6d039776742", "690f5b0d9a26939b"},
        BlockVector{"subtab", "0131d9619dc1376e", "5cd54ca83def57da", "7a389d10354bd271"},
        BlockVector{"subtab", "07a1133e4a0b2686", "0248d43806f67172", "868ebb51cab4599a"},
        // Classic vectors with all-zero and all-one keys and data.
        BlockVector{"classic", "0000000000000000", "0000000000000000", "8ca64de9c1b123a7"},
        BlockVector{"classic", "ffffffffffffffff", "ffffffffffffffff", "7359b2163e4edc58"},
        BlockVector{"classic", "3000000000000000", "1000000000000001", "958e6e627a05557b"},
        BlockVector{"classic", "1111111111111111", "1111111111111111", "f40379ab9e0ec533"},
        BlockVector{"classic", "0123456789abcdef", "1111111111111111", "17668dfc7292532d"},
        BlockVector{"classic", "1111111111111111", "0123456789abcdef", "8a5ae1f81ab8f2dd"}),
    VectorName);

// DES skips the lowest bit of each key byte. The key here is the fips81 key with those bits
// flipped (01 becomes 00, 23 becomes 22, ef becomes ee), and the result must equal that row's
// cipher.
TEST(Des, IgnoresKeyParityBits) {
    // Flipping the low bit of every key byte leaves the 56 key bits alone.
    EXPECT_EQ(RunBlock(DesEncrypt, "0022446688aaccee", "4e0cc1c04a23d746"), "3fa40e8a984d4815");
}

// Input and output may be the same buffer. An implementation that wrote part of the output before
// it had read the whole block would fail here but pass the vector tests, which use separate
// buffers.
TEST(Des, WorksInPlace) {
    const Bytes key = FromHex("0123456789abcdef");
    Bytes block = FromHex("4e0cc1c04a23d746");
    // ASSERT, because the decipher step below works on what this call left in the block.
    ASSERT_EQ(DesEncrypt(block.data(), block.data(), key.data()), 0);
    EXPECT_EQ(ToHex(block), "3fa40e8a984d4815");
    ASSERT_EQ(DesDecrypt(block.data(), block.data(), key.data()), 0);
    EXPECT_EQ(ToHex(block), "4e0cc1c04a23d746");
}

// The key is 16 bytes, K1 followed by K2. In the sp800_20 row both halves are equal, so the
// decipher step undoes the first encipher step and the result is that of the first vartext row.
class TripleDesVector : public testing::TestWithParam<BlockVector> {};

TEST_P(TripleDesVector, Encrypts) {
    EXPECT_EQ(RunBlock(TripleDesEncrypt, GetParam().key, GetParam().plain), GetParam().cipher);
}

TEST_P(TripleDesVector, Decrypts) {
    EXPECT_EQ(RunBlock(TripleDesDecrypt, GetParam().key, GetParam().cipher), GetParam().plain);
}

INSTANTIATE_TEST_SUITE_P(Published, TripleDesVector,
                         testing::Values(
                             // NIST CAVP TECBMMT2 (keying option 2: KEY1 || KEY2, KEY3 = KEY1).
                             BlockVector{"mmt2", "259df16e7af804fe83b90e9bf7c7e557",
                                         "a4619c433bbd6787", "9e06de155c483c6b"},
                             BlockVector{"mmt2", "259df16e7af804fe83b90e9bf7c7e557",
                                         "c07c81728f9ac9fa", "cfd834dbc8bd5830"},
                             BlockVector{"mmt2", "151f10383d6d199b4a763bd54a46a445",
                                         "d8da89298878ed7d", "89321ba75ba545db"},
                             BlockVector{"mmt2", "023dfbe6621aa17cc219eae9cdecd923",
                                         "9b071622181e6412", "54045dc71d8d565b"},
                             BlockVector{"mmt2", "023dfbe6621aa17cc219eae9cdecd923",
                                         "de6066429401410d", "227ec19f06fef912"},
                             // NIST SP 800-20: with K1 = K2 triple DES is single DES.
                             BlockVector{"sp800_20", "01010101010101010101010101010101",
                                         "8000000000000000", "95f8a5e5dd31d900"}),
                         VectorName);

// Builds the expected block from three single DES calls: encipher with K1, decipher with K2,
// encipher with K1 again. The two halves differ, so swapping them or using the wrong direction in
// the middle step changes the result.
TEST(TripleDes, IsEncipherDecipherEncipherOfSingleDes) {
    const Bytes k1 = FromHex("0123456789abcdef");
    const Bytes k2 = FromHex("fedcba9876543210");
    Bytes key = k1;
    key.insert(key.end(), k2.begin(), k2.end());
    const Bytes plain = FromText("Now is t");

    // Each stage has its own buffer, so this test does not depend on in-place operation.
    std::uint8_t step1[8], step2[8], expected[8], actual[8];
    ASSERT_EQ(DesEncrypt(plain.data(), step1, k1.data()), 0);
    ASSERT_EQ(DesDecrypt(step1, step2, k2.data()), 0);
    ASSERT_EQ(DesEncrypt(step2, expected, k1.data()), 0);
    ASSERT_EQ(TripleDesEncrypt(plain.data(), actual, key.data()), 0);
    EXPECT_EQ(ToHex(actual, 8), ToHex(expected, 8));
}

TEST(DesEcb, EnciphersEachBlockOnItsOwn) {
    // FIPS 81, ECB example: "Now is the time for all ".
    const Bytes key = FromHex("0123456789abcdef");
    // The text is 24 characters, exactly three blocks, so no padding comes into play. Its first
    // block is the fips81 row again. Chaining from a zero block would leave that first block right
    // and spoil the second and third, which is why one block would not be enough here.
    const Bytes plain = FromText("Now is the time for all ");
    Bytes cipher(plain.size());
    ASSERT_EQ(DesEncryptEcb(plain.data(), 24, cipher.data(), key.data()), 0);
    EXPECT_EQ(ToHex(cipher), "3fa40e8a984d48156a271787ab8883f9893d51ec4b563b53");

    // Deciphers over its own input, so the multi-block routine is held to the in-place rule too.
    ASSERT_EQ(DesDecryptEcb(cipher.data(), 24, cipher.data(), key.data()), 0);
    EXPECT_EQ(cipher, plain);
}

TEST(DesEcb, RefusesPartialBlocksAndMissingPointers) {
    const Bytes key = FromHex("0123456789abcdef");
    Bytes data(16, 0x11);
    const Bytes original = data;
    // Lengths on both sides of a block boundary, all within the 16-byte buffer. 9 and 15 contain
    // one whole block, which must not be enciphered before the length is refused.
    for (const std::uint32_t length : {1u, 7u, 9u, 15u}) {
        EXPECT_EQ(DesEncryptEcb(data.data(), length, data.data(), key.data()), kDesCipherFailed);
    }
    EXPECT_EQ(DesEncryptEcb(nullptr, 8, data.data(), key.data()), kDesCipherFailed);
    EXPECT_EQ(DesEncryptEcb(data.data(), 8, nullptr, key.data()), kDesCipherFailed);
    EXPECT_EQ(DesEncryptEcb(data.data(), 8, data.data(), nullptr), kDesCipherFailed);
    // Checked once after all the refusals: since input and output are the same buffer, a call that
    // enciphered even one block before refusing would show here.
    EXPECT_EQ(data, original);
    // Zero is a multiple of the block length, so it succeeds with nothing to do. DesDecryptUnpad
    // differs and refuses a zero length.
    EXPECT_EQ(DesEncryptEcb(data.data(), 0, data.data(), key.data()), 0);
}

struct MacVector {
    const char* name;
    const char* key;
    const char* data;
    const char* mac;
};

class DesMacVector : public testing::TestWithParam<MacVector> {};

// The MAC is the full 8-byte last block, not a shortened one. Padding always adds at least the 80
// byte: 7 bytes fill one block, 8 bytes need a second block of 80 00.., and 29 bytes become 32,
// four blocks. In the "empty" row the data pointer may be null, since an empty vector may return
// that, and length 0 must still succeed.
TEST_P(DesMacVector, IsLastCbcBlockOfPaddedData) {
    const Bytes key = FromHex(GetParam().key);
    const Bytes data = FromHex(GetParam().data);
    std::uint8_t mac[kDesBlockLength] = {};
    ASSERT_EQ(DesMac(data.data(), static_cast<std::uint32_t>(data.size()), key.data(), mac), 0);
    EXPECT_EQ(ToHex(mac, sizeof mac), GetParam().mac);
}

// Expected values: single DES in CBC mode from a zero block over the data with
// 80 00.. appended, computed with OpenSSL's separate single-DES cipher.
INSTANTIATE_TEST_SUITE_P(
    Padded, DesMacVector,
    testing::Values(
        MacVector{"empty", "0123456789abcdef", "", "caee534c523e1e79"},
        MacVector{"header_only", "0123456789abcdef", "845e01821c", "f457e036c11f4259"},
        MacVector{"seven_bytes", "0123456789abcdef", "41424344454647", "4374309f8112a93e"},
        MacVector{"whole_block_gets_extra_block", "0123456789abcdef", "0102030405060708",
                  "f0a11dafdf3b712d"},
        MacVector{"pin_change_29_bytes", "0123456789abcdef",
                  "845e01821c000102030405060708090a0b0c0d0e0f1011121314151617", "4aa51f419effa539"},
        MacVector{"pin_change_other_key", "133457799bbcdff1",
                  "845e01821c000102030405060708090a0b0c0d0e0f1011121314151617",
                  "8bf2d960d046f92b"}),
    test::CaseName());

// The null data pointer comes with length 8, so it is the missing data that is refused, not an
// empty message.
TEST(DesMac, RefusesMissingPointers) {
    const Bytes key = FromHex("0123456789abcdef");
    const Bytes data(8, 0x01);
    std::uint8_t mac[8] = {};
    EXPECT_EQ(DesMac(nullptr, 8, key.data(), mac), kDesCipherFailed);
    EXPECT_EQ(DesMac(data.data(), 8, nullptr, mac), kDesCipherFailed);
    EXPECT_EQ(DesMac(data.data(), 8, key.data(), nullptr), kDesCipherFailed);
}

// --- Decipher and unpad ---

const Bytes kRecordKey = FromHex("1122334455667788");

// Adds no padding: the plaintext must already be whole blocks with the marker where the case wants
// it, because DesEncryptEcb refuses other lengths.
Bytes Encipher(const Bytes& plain) {
    Bytes cipher(plain.size());
    EXPECT_EQ(DesEncryptEcb(plain.data(), static_cast<std::uint32_t>(plain.size()), cipher.data(),
                            kRecordKey.data()),
              0);
    return cipher;
}

// The length is the number of data bytes before the marker. It has no meaning in rows with a
// non-zero result, where it is not compared.
struct UnpadCase {
    const char* name;
    const char* plain;
    int result;
    std::uint32_t length;
};

class DesDecryptUnpadCase : public testing::TestWithParam<UnpadCase> {};

TEST_P(DesDecryptUnpadCase, CutsAtTheLastMarker) {
    const UnpadCase& c = GetParam();
    const Bytes plain = FromHex(c.plain);
    const Bytes cipher = Encipher(plain);
    // The output has 8 bytes more than the input, so capacity plays no part in these cases. The
    // length variable carries the capacity in and the data length out.
    Bytes out(plain.size() + 8, 0xEE);
    std::uint32_t length = static_cast<std::uint32_t>(out.size());
    ASSERT_EQ(DesDecryptUnpad(cipher.data(), static_cast<std::uint32_t>(cipher.size()), out.data(),
                              &length, kRecordKey.data()),
              c.result);
    // Refused rows end here, as the test sets no rule for the output or length after a refusal.
    if (c.result != 0) return;
    EXPECT_EQ(length, c.length);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + length, out.begin()));
}

// The marker is the last 80 byte, wherever it stands; what follows it need not be zero. In 41 80
// 42 43 44 80 46 47 the last one is at index 5, so five bytes remain and the earlier 80 counts as
// data. A marker at index 0 would leave no data and is refused like a missing one.
INSTANTIATE_TEST_SUITE_P(
    Records, DesDecryptUnpadCase,
    testing::Values(UnpadCase{"six_bytes", "4142434445468000", 0, 6},
                    UnpadCase{"marker_in_last_byte", "4142434445464780", 0, 7},
                    UnpadCase{"marker_then_non_zero", "4180424344454647", 0, 1},
                    UnpadCase{"last_of_two_markers", "4180424344804647", 0, 5},
                    UnpadCase{"two_blocks", "41424344454647484980000000000000", 0, 9},
                    UnpadCase{"marker_at_block_end", "41424344454647488000000000000000", 0, 8},
                    UnpadCase{"marker_only_at_0", "8000000000000000", err::kDesNoPadding, 0},
                    UnpadCase{"no_marker", "4142434445464748", err::kDesNoPadding, 0},
                    UnpadCase{"all_zero", "00000000000000000000000000000000", err::kDesNoPadding,
                              0}),
    test::CaseName());

// The capacity must cover the whole ciphertext, not just the data: 15 is refused for 16 bytes of
// input although only 9 bytes would remain after unpadding. The output must stay untouched.
TEST(DesDecryptUnpad, OutputShorterThanInput) {
    const Bytes cipher = Encipher(FromHex("41424344454647484980000000000000"));
    Bytes out(16, 0xEE);
    std::uint32_t length = 15;
    EXPECT_EQ(DesDecryptUnpad(cipher.data(), 16, out.data(), &length, kRecordKey.data()),
              err::kDesOutputTooSmall);
    EXPECT_EQ(out, Bytes(16, 0xEE));
}

// Covers a length that is not a multiple of 8, an empty input and each null pointer. A capacity of
// zero counts as a bad argument here, not as an output that is too small.
TEST(DesDecryptUnpad, RefusesBadArguments) {
    const Bytes input(16, 0x42);
    Bytes out(16);
    std::uint32_t length = 16;
    std::uint32_t zero = 0;
    const std::uint8_t* key = kRecordKey.data();
    EXPECT_EQ(DesDecryptUnpad(input.data(), 12, out.data(), &length, key), err::kSelectBadArgument);
    EXPECT_EQ(DesDecryptUnpad(input.data(), 0, out.data(), &length, key), err::kSelectBadArgument);
    EXPECT_EQ(DesDecryptUnpad(nullptr, 8, out.data(), &length, key), err::kSelectBadArgument);
    EXPECT_EQ(DesDecryptUnpad(input.data(), 8, nullptr, &length, key), err::kSelectBadArgument);
    EXPECT_EQ(DesDecryptUnpad(input.data(), 8, out.data(), nullptr, key), err::kSelectBadArgument);
    EXPECT_EQ(DesDecryptUnpad(input.data(), 8, out.data(), &zero, key), err::kSelectBadArgument);
    EXPECT_EQ(DesDecryptUnpad(input.data(), 8, out.data(), &length, nullptr),
              err::kSelectBadArgument);
}

}  // namespace
}  // namespace vk
