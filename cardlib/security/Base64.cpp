// SPDX-License-Identifier: Apache-2.0
#include "security/Base64.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <limits>

namespace vk {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';

using DecodeTable = std::array<std::uint32_t, 256>;

// Value of each character, pre-shifted into its place of a 24-bit group.
// Characters outside the alphabet are 0.
constexpr DecodeTable MakeDecodeTable(unsigned shift) {
    DecodeTable table{};
    for (std::uint32_t value = 0; value < 64; ++value) {
        // The cast keeps the index from being negative where char is signed.
        table[static_cast<unsigned char>(kAlphabet[value])] = value << shift;
    }
    return table;
}

constexpr DecodeTable kDecode0 = MakeDecodeTable(18);
constexpr DecodeTable kDecode1 = MakeDecodeTable(12);
constexpr DecodeTable kDecode2 = MakeDecodeTable(6);
constexpr DecodeTable kDecode3 = MakeDecodeTable(0);

inline std::uint32_t DecodeGroup(const unsigned char* in) {
    // The four values occupy separate bits, so OR joins them. "TWFu" has the values 19, 22, 5 and
    // 46, which give 0x4D616E, the bytes of "Man".
    return kDecode0[in[0]] | kDecode1[in[1]] | kDecode2[in[2]] | kDecode3[in[3]];
}

// Two alphabet characters for every 12-bit value, so a 3-byte group needs two
// table lookups instead of four.
using PairTable = std::array<std::array<char, 2>, 4096>;

constexpr PairTable MakePairTable() {
    PairTable table{};
    for (std::size_t value = 0; value < table.size(); ++value) {
        // The upper six bits choose the first character, the lower six the second: 0x4D6 splits
        // into 19 and 22, giving "TW".
        table[value] = {kAlphabet[value >> 6], kAlphabet[value & 0x3F]};
    }
    return table;
}

constexpr PairTable kEncodePairs = MakePairTable();

inline void EncodeGroup(const std::uint8_t* in, char* out) {
    const std::uint32_t group = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, kEncodePairs[group >> 12].data(), 2);
    std::memcpy(out + 2, kEncodePairs[group & 0xFFF].data(), 2);
}

void EncodeTail(const std::uint8_t* in, std::uint32_t remaining, char* out) {
    // Takes one or two leftover bytes; zero must not get here, as it would fall into the two-byte
    // branch. The byte 0x4D becomes "TQ==", and 0x4D 0x61 becomes "TWE=".
    if (remaining == 1) {
        out[0] = kAlphabet[in[0] >> 2];
        out[1] = kAlphabet[(in[0] & 0x03) << 4];
        out[2] = kPad;
        out[3] = kPad;
    } else {
        out[0] = kAlphabet[in[0] >> 2];
        out[1] = kAlphabet[((in[0] & 0x03) << 4) | (in[1] >> 4)];
        out[2] = kAlphabet[(in[1] & 0x0F) << 2];
        out[3] = kPad;
    }
}

std::uint32_t PaddingCount(const char* text, std::uint32_t textLength) {
    // The second-to-last character has to be tested first: "TQ==" also ends in "=", and the other
    // test would count only one. Base64Decode guarantees at least four characters.
    if (text[textLength - 2] == kPad) return 2;
    if (text[textLength - 1] == kPad) return 1;
    return 0;
}

}  // namespace

std::uint64_t Base64EncodedLength(std::uint64_t dataLength) {
    // The result is 64 bits wide because 4294967295 bytes need 5726623060 characters, more than 32
    // bits can hold.
    return 4 * (dataLength / 3) + (dataLength % 3 != 0 ? 4 : 0);
}

int Base64Encode(const std::uint8_t* data, std::uint32_t dataLength, char* text,
                 std::uint32_t* textLength) {
    if (data == nullptr || dataLength == 0) return base64_status::kEmpty;
    if (textLength == nullptr) return base64_status::kCapacity;

    const std::uint64_t required = Base64EncodedLength(dataLength);
    // The capacity is saved before *textLength is overwritten. A needed length beyond 32 bits is
    // reported as the 32-bit maximum, and the comparison below still uses the full value, so such
    // a request ends in kCapacity.
    const std::uint32_t capacity = *textLength;
    *textLength = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(required, std::numeric_limits<std::uint32_t>::max()));
    if (text == nullptr || capacity < required) return base64_status::kCapacity;

    const std::uint32_t fullGroups = dataLength / 3;
    const std::uint8_t* in = data;
    char* out = text;
    for (std::uint32_t i = 0; i < fullGroups; ++i, in += 3, out += 4) EncodeGroup(in, out);
    if (const std::uint32_t remaining = dataLength % 3; remaining != 0) {
        EncodeTail(in, remaining, out);
    }
    return 0;
}

int Base64Decode(const char* text, std::uint32_t textLength, std::uint8_t* data,
                 std::uint32_t* dataLength) {
    if (text == nullptr || textLength < 4) return base64_status::kEmpty;
    if (textLength % 4 != 0) return base64_status::kLength;
    if (dataLength == nullptr) return base64_status::kCapacity;

    const std::uint32_t groups = textLength / 4;
    const std::uint32_t finalBytes = 3 - PaddingCount(text, textLength);
    // Eight characters ending in "==" give 3 * 1 + 1 = 4 bytes. The sum cannot overflow, being
    // always smaller than textLength.
    const std::uint32_t required = 3 * (groups - 1) + finalBytes;
    const std::uint32_t capacity = *dataLength;
    *dataLength = required;
    if (data == nullptr || capacity < required) return base64_status::kCapacity;

    const auto* in = reinterpret_cast<const unsigned char*>(text);
    std::uint8_t* out = data;
    // Starting at 1 leaves the last group out, since this loop always writes three bytes and the
    // output may have room for fewer.
    for (std::uint32_t i = 1; i < groups; ++i, in += 4, out += 3) {
        const std::uint32_t group = DecodeGroup(in);
        out[0] = static_cast<std::uint8_t>(group >> 16);
        out[1] = static_cast<std::uint8_t>(group >> 8);
        out[2] = static_cast<std::uint8_t>(group);
    }
    const std::uint32_t last = DecodeGroup(in);
    // All three bytes are decoded here, but only finalBytes of them are copied; the rest stand for
    // padding.
    const std::uint8_t lastBytes[3] = {static_cast<std::uint8_t>(last >> 16),
                                       static_cast<std::uint8_t>(last >> 8),
                                       static_cast<std::uint8_t>(last)};
    for (std::uint32_t i = 0; i < finalBytes; ++i) out[i] = lastBytes[i];
    return 0;
}

}  // namespace vk
