// SPDX-License-Identifier: Apache-2.0
// The byte primitives of the card: DES against published test vectors, the
// padding and block layouts.
#include <gtest/gtest.h>

#include "CardSteps.h"
#include "emulator/DesCipher.h"
#include "emulator/RsaKey.h"
#include "platform/HexText.h"

namespace emu {
namespace {

using namespace emu::test;

// Hex text of 16 digits each: an eight-byte key, one block and its encipherment.
struct DesVector {
    const char* key;
    const char* plain;
    const char* cipher;
};

// FIPS 81 / the classic single-DES validation vectors.
TEST(DesEcb, MatchesPublishedVectorsBothWays) {
    const DesVector vectors[] = {
        {"0123456789ABCDEF", "4E6F772069732074", "3FA40E8A984D4815"},
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0000000000000000", "0000000000000000", "8CA64DE9C1B123A7"},
    };
    for (const DesVector& v : vectors) {
        const std::vector<uint8_t> key = Bytes(v.key);
        const std::vector<uint8_t> plain = Bytes(v.plain);
        // The same size as the input, since this mode adds no padding.
        std::vector<uint8_t> out(plain.size());
        ASSERT_TRUE(
            DesEcb(DesDirection::kEncipher, key.data(), plain.data(), plain.size(), out.data()));
        EXPECT_EQ(platform::ToHex(out), v.cipher);
        // Deciphers in place, with one buffer as input and output, so the cipher must have read a
        // block before it overwrites it.
        ASSERT_TRUE(
            DesEcb(DesDirection::kDecipher, key.data(), out.data(), out.size(), out.data()));
        EXPECT_EQ(out, plain);
    }
}

TEST(DesEcb, RefusesPartialBlocks) {
    const uint8_t key[8] = {};
    uint8_t data[12] = {};
    // Twelve bytes are one block and a half. The call has to refuse them and not process the first
    // block alone.
    EXPECT_FALSE(DesEcb(DesDirection::kEncipher, key, data, sizeof data, data));
}

TEST(PadWithMarker, AlwaysAddsTheMarker) {
    const struct {
        const char* data;
        const char* padded;
    } cases[] = {
        {"", "8000000000000000"},
        {"01020304050607", "0102030405060780"},
        {"0102030405060708", "01020304050607088000000000000000"},
        {"010203040506070809", "01020304050607080980000000000000"},
    };
    // The marker 80 is added even to a whole block, so 8 bytes grow to 16 while 7 grow to 8.
    // Without that, data ending in 80 could not be told from padding.
    for (const auto& c : cases) {
        const std::vector<uint8_t> data = Bytes(c.data);
        EXPECT_EQ(platform::ToHex(PadWithMarker(data.data(), data.size())), c.padded) << c.data;
    }
}

// With one block the CBC-MAC is the encipherment of the padded block; with
// two, the second block is chained through the first.
TEST(DesCbcMac, ChainsThePaddedBlocksFromZero) {
    // The key of the first vector above, so that its published cipher text can serve as an
    // intermediate value further down.
    const std::vector<uint8_t> key = Bytes("0123456789ABCDEF");
    uint8_t mac[8];
    const std::vector<uint8_t> one = Bytes("4E6F7720697320");  // "Now is ", padded to one block
    ASSERT_TRUE(DesCbcMac(key.data(), one.data(), one.size(), mac));
    std::vector<uint8_t> expected = PadWithMarker(one.data(), one.size());
    // The chain starts from zero and a xor with zero changes nothing, so a single block is just
    // enciphered.
    ASSERT_TRUE(DesEcb(DesDirection::kEncipher, key.data(), expected.data(), 8, expected.data()));
    EXPECT_EQ(platform::ToHex(mac, 8), platform::ToHex(expected));

    // "Now is t" then the marker block: E(E(block1) xor 80 00..).
    const std::vector<uint8_t> two = Bytes("4E6F772069732074");
    ASSERT_TRUE(DesCbcMac(key.data(), two.data(), two.size(), mac));
    // The published encipherment of "Now is t", which is the chaining value after the first block.
    std::vector<uint8_t> chained = Bytes("3FA40E8A984D4815");
    // The second block is 80 followed by zeros, so the xor touches the first byte only: 3F becomes
    // BF.
    chained[0] ^= 0x80;
    ASSERT_TRUE(DesEcb(DesDirection::kEncipher, key.data(), chained.data(), 8, chained.data()));
    EXPECT_EQ(platform::ToHex(mac, 8), platform::ToHex(chained));
}

TEST(SignatureBlock, IsTypeOneWithTheSha1DigestInfo) {
    const std::vector<uint8_t> digest = Bytes("A9993E364706816ABA3E25717850C26C9CD0D89D");
    const std::vector<uint8_t> block = SignatureBlock(digest.data());
    // The parts fill the 128 bytes of a 1024-bit key exactly: 2 leading bytes, 90 of FF (180
    // digits), a zero, 15 of DigestInfo header and 20 of digest.
    EXPECT_EQ(platform::ToHex(block), "0001" + std::string(180, 'F') + "00" +
                                          "3021300906052B0E03021A05000414" +
                                          "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST(StripEncryptionPadding, TakesTheDataBehindTheSeparator) {
    // Fills up to 128 bytes with 33. The filler is not zero, so the only separator is one written
    // out in the row.
    const auto block = [](const std::string& start) {
        std::vector<uint8_t> bytes = Bytes(start);
        bytes.resize(128, 0x33);
        return platform::SecretVector(bytes.data(), bytes.size());
    };
    // In the accepted row 2 leading bytes, 8 of padding and the separator leave 128 - 11 = 117
    // bytes of data. One padding byte fewer is refused, as eight are the minimum.
    const struct {
        const char* what;
        platform::SecretVector block;
        int dataLength;  // -1: refused
    } cases[] = {
        {"8 padding bytes",
         block("00020102030405060708"
               "00"),
         117},
        {"no separator", block("0002" + std::string(250, 'A')), -1},
        {"7 padding bytes",
         block("000201020304050607"
               "00"),
         -1},
        {"type 1",
         block("00010102030405060708"
               "00"),
         -1},
        {"leading byte",
         block("01020102030405060708"
               "00"),
         -1},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data;
        const bool ok = StripEncryptionPadding(c.block, &data);
        EXPECT_EQ(ok, c.dataLength >= 0) << c.what;
        if (ok) {
            EXPECT_EQ(static_cast<int>(data.size()), c.dataLength) << c.what;
        }
    }
    // The separator stands in the last byte, after 125 bytes of padding, which is the longest
    // padding a block can hold.
    std::vector<uint8_t> allPadding(128, 0xAA);
    allPadding[0] = 0x00;
    allPadding[1] = 0x02;
    allPadding[127] = 0x00;
    // Starts with a byte in it, so the empty result shows that old content is removed.
    std::vector<uint8_t> data = {1};
    EXPECT_TRUE(StripEncryptionPadding(platform::SecretVector(allPadding.data(), 128), &data));
    EXPECT_TRUE(data.empty()) << "a separator in the last byte leaves no data";
}

TEST(Reversed, TurnsTheByteOrder) {
    EXPECT_EQ(Reversed(Bytes("010203")), Bytes("030201"));
    EXPECT_TRUE(Reversed(std::vector<uint8_t>()).empty());
}

}  // namespace
}  // namespace emu
