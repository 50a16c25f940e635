// SPDX-License-Identifier: Apache-2.0
#include "security/RsaBlock.h"

#include <openssl/rand.h>

#include <algorithm>
#include <cstring>

#include "common/ErrorCodes.h"

namespace vk {
namespace {

// Builds and strips the 128-byte PKCS#1 v1.5 blocks, compares values with a modulus and reverses
// byte order. Both padding functions put the payload at the end of the block with a 00 just before
// it, and UnpadBlock finds it again by searching for the first 00 from index 2. That works because
// neither the FF run nor the random filler contains a zero.
constexpr std::uint8_t kBlockTypeSignature = 0x01;
constexpr std::uint8_t kBlockTypeEncryption = 0x02;
// 00, block type, separator 00.
constexpr std::uint32_t kPaddingOverhead = 3;

// Fills [begin, end) with random bytes none of which is zero.
bool FillNonZeroRandom(std::uint8_t* begin, std::uint8_t* end) {
    const auto length = static_cast<int>(end - begin);
    if (length > 0 && RAND_bytes(begin, length) != 1) return false;
    for (std::uint8_t* p = begin; p != end; ++p) {
        // Redraws single bytes until they are non-zero; a zero left here would be taken for the
        // separator and cut the block too early.
        while (*p == 0) {
            if (RAND_bytes(p, 1) != 1) return false;
        }
    }
    return true;
}

constexpr std::uint8_t kTopBit = 0x80;

}  // namespace

bool IsFullLengthModulus(const std::uint8_t* modulus) {
    return modulus != nullptr && (modulus[0] & kTopBit) != 0;
}

bool IsBelowModulus(const std::uint8_t* value, const std::uint8_t* modulus) {
    // For big-endian values of equal length, byte order from the front is numeric order; equal
    // values give false.
    return std::lexicographical_compare(value, value + kRsaBlockLength, modulus,
                                        modulus + kRsaBlockLength);
}

int PadSignatureBlock(const std::uint8_t* input, std::uint32_t inputLength,
                      std::uint32_t blockLength, std::uint8_t* out, std::uint32_t* outLength) {
    if (input == nullptr) return pad_signature_status::kInputNull;
    if (out == nullptr || outLength == nullptr || *outLength < kRsaBlockLength) {
        return pad_signature_status::kCapacity;
    }
    if (blockLength != kRsaBlockLength || inputLength > kRsaBlockLength - kPaddingOverhead) {
        return pad_signature_status::kLength;
    }

    // A 35-byte DigestInfo puts the separator at 92, with FF in 2 to 91 and the input from 93 to
    // 127. At the limit of 125 bytes the separator is index 2 and the FF run is empty.
    const std::uint32_t separator = kRsaBlockLength - 1 - inputLength;
    out[0] = 0x00;
    out[1] = kBlockTypeSignature;
    std::fill(out + 2, out + separator, 0xFF);
    out[separator] = 0x00;
    std::memmove(out + separator + 1, input, inputLength);
    *outLength = kRsaBlockLength;
    return 0;
}

int PadEncryptionBlock(const std::uint8_t* data, std::uint32_t dataLength, std::uint8_t* out,
                       std::uint32_t capacity) {
    if (data == nullptr || out == nullptr || dataLength > kMaxEncryptionPayload ||
        capacity < kRsaBlockLength) {
        return err::kCardBadArgument;
    }

    const std::uint32_t separator = kRsaBlockLength - 1 - dataLength;
    // Moved first so that data may overlap out: the header and random bytes written next would
    // otherwise overwrite it. A 16-byte key puts the separator at 111, leaving 109 random bytes.
    std::memmove(out + separator + 1, data, dataLength);
    out[0] = 0x00;
    out[1] = kBlockTypeEncryption;
    if (!FillNonZeroRandom(out + 2, out + separator)) return err::kGetRandomFailed;
    out[separator] = 0x00;
    return 0;
}

int UnpadBlock(const std::uint8_t* block, std::uint32_t blockLength, std::uint8_t* out,
               std::uint32_t* outLength) {
    if (block == nullptr || blockLength < kRsaBlockLength || out == nullptr ||
        outLength == nullptr) {
        return err::kCardBadArgument;
    }
    if (block[0] != 0x00 || (block[1] != kBlockTypeSignature && block[1] != kBlockTypeEncryption)) {
        return err::kCardBadArgument;
    }

    const std::uint8_t* end = block + kRsaBlockLength;
    const std::uint8_t* separator = std::find(block + 2, end, std::uint8_t{0x00});
    if (separator == end) return err::kRsaDecryptFailed;

    // A separator at 92 leaves 35 bytes; one at 127 leaves an empty result, which still counts as
    // success.
    const auto resultLength = static_cast<std::uint32_t>(end - separator - 1);
    if (*outLength < resultLength) return err::kCardBadArgument;
    std::memmove(out, separator + 1, resultLength);
    *outLength = resultLength;
    return 0;
}

int ReverseBytes(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* out,
                 std::uint32_t* outLength) {
    if (input == nullptr) return reverse_status::kInputNull;
    if (out == nullptr || outLength == nullptr || inputLength == 0) {
        return reverse_status::kOutNullOrEmpty;
    }
    if (*outLength < inputLength) return reverse_status::kCapacity;

    // Moving first and reversing within out is what permits overlapping buffers.
    std::memmove(out, input, inputLength);
    std::reverse(out, out + inputLength);
    *outLength = inputLength;
    return 0;
}

}  // namespace vk
