// SPDX-License-Identifier: Apache-2.0
// Building and taking apart the 128-byte blocks of the RSA operations: PKCS#1
// v1.5 padding of type 1 (signatures) and type 2 (key transport), its removal,
// and the byte-order reversal that cards of the 300 family need.
#pragma once

#include <cstdint>

namespace vk {

// Every RSA key of the system is 1024 bits: moduli, signatures and blocks are
// 128 bytes big-endian, and the public exponent is 65537.
inline constexpr std::uint32_t kRsaBlockLength = 128;
inline constexpr unsigned long kPublicExponentValue = 65537;
inline constexpr std::uint8_t kPublicExponent[] = {0x01, 0x00, 0x01};
// Type 2 needs at least 8 random bytes: 128 - 3 - 8.
inline constexpr std::uint32_t kMaxEncryptionPayload = 117;

// A 128-byte modulus of exactly 1024 bits: its top bit is set. A shorter key
// padded to 128 bytes is not one (nothing sealed to it could be opened by the
// card, whose key is 1024 bits).
bool IsFullLengthModulus(const std::uint8_t* modulus);

// value < modulus, both 128 bytes big-endian. A value at or above the modulus
// is no RSA result of that key: it is refused, not reduced.
bool IsBelowModulus(const std::uint8_t* value, const std::uint8_t* modulus);

namespace pad_signature_status {
inline constexpr int kInputNull = 1;
inline constexpr int kCapacity = 2;  // out or outLength missing, or capacity below 128
inline constexpr int kLength = 3;    // blockLength other than 128, or input longer than 125
}  // namespace pad_signature_status

// 00 01 FF..FF 00 input: the 0xFF run is blockLength - 3 - inputLength bytes.
// Only blockLength 128 is supported. *outLength holds the capacity on entry and
// 128 on success.
int PadSignatureBlock(const std::uint8_t* input, std::uint32_t inputLength,
                      std::uint32_t blockLength, std::uint8_t* out, std::uint32_t* outLength);

// 00 02, 125 - dataLength fresh non-zero random bytes, 00, data. Writes 128
// bytes. Returns 0, 51050 for null pointers, dataLength above 117 or capacity
// below 128, or 51060 when the random generator fails.
int PadEncryptionBlock(const std::uint8_t* data, std::uint32_t dataLength, std::uint8_t* out,
                       std::uint32_t capacity);

// Removes the padding of a type 1 or type 2 block: the bytes after the first 00
// at or after index 2 (looking only at the first 128 bytes) are the result. The
// padding bytes themselves are not checked. Returns 0; 51050 for null pointers,
// blockLength below 128, a block that starts neither 00 01 nor 00 02, or a
// capacity below the result; 51480 when no separator is found.
int UnpadBlock(const std::uint8_t* block, std::uint32_t blockLength, std::uint8_t* out,
               std::uint32_t* outLength);

namespace reverse_status {
inline constexpr int kInputNull = 1;
inline constexpr int kOutNullOrEmpty = 2;  // out or outLength missing, or inputLength 0
inline constexpr int kCapacity = 4;
}  // namespace reverse_status

// out[i] = input[n - 1 - i]. input and out may be the same buffer (or overlap).
int ReverseBytes(const std::uint8_t* input, std::uint32_t inputLength, std::uint8_t* out,
                 std::uint32_t* outLength);

}  // namespace vk
