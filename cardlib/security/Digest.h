// SPDX-License-Identifier: Apache-2.0
// SHA-1 digest and the DER DigestInfo that wraps it for PKCS#1 v1.5 signatures.
//
// Each function returns a small status of its own (0 = success); the calling
// operation turns a nonzero status into its library code (SHA-1: 51320,
// DigestInfo: 51330).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace vk {

inline constexpr std::uint32_t kSha1Length = 20;
inline constexpr std::uint32_t kDigestInfoLength = 35;

// 30 21 30 09 06 05 2B 0E 03 02 1A 05 00 04 14: SEQUENCE { SEQUENCE { OID sha1, NULL },
// OCTET STRING (20) }, followed by the digest itself.
inline constexpr std::array<std::uint8_t, kDigestInfoLength - kSha1Length> kSha1DigestInfoPrefix = {
    0x30, 0x21, 0x30, 0x09, 0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A, 0x05, 0x00, 0x04, 0x14};

namespace sha1_status {
inline constexpr int kDataNull = 1;
inline constexpr int kDataEmpty = 2;
inline constexpr int kOutNull = 3;  // digest or digestLength missing
inline constexpr int kCapacity = 4;
inline constexpr int kDigestFailed = 5;  // the digest engine itself failed
}  // namespace sha1_status

// The one SHA-1 engine of both libraries: 20 bytes of any input, empty
// included (data may then be null). False when the digest engine fails.
bool Sha1Bytes(const std::uint8_t* data, std::size_t dataLength, std::uint8_t* digest);

// SHA-1 (FIPS 180) of data[0..dataLength). *digestLength holds the capacity of
// digest on entry (at least 20) and 20 on success. Empty input is refused.
int Sha1(const std::uint8_t* data, std::uint32_t dataLength, std::uint8_t* digest,
         std::uint32_t* digestLength);

inline constexpr int kDigestAlgorithmSha1 = 0;

namespace digest_info_status {
inline constexpr int kDigestNull = 1;
inline constexpr int kCapacity = 2;  // out or outLength missing, or capacity below 35
inline constexpr int kAlgorithm = 3;
}  // namespace digest_info_status

// Writes the 35-byte SHA-1 DigestInfo of a 20-byte digest. Only algorithm 0
// (SHA-1) exists. *outLength holds the capacity on entry and 35 on success.
int BuildDigestInfo(int algorithm, const std::uint8_t* digest, std::uint8_t* out,
                    std::uint32_t* outLength);

}  // namespace vk
