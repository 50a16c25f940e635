// SPDX-License-Identifier: Apache-2.0
// DES (FIPS 46-3) and two-key triple DES (ANSI X9.52 EDE: encipher under K1,
// decipher under K2, encipher under K1) on 8-byte blocks, the multi-block
// helpers of secure messaging, and the decipher-and-unpad routine of the
// card-information record.
//
// Keys: a DES key is 8 bytes, a triple-DES key 16 bytes (K1 then K2); parity
// bits are ignored. The block functions return 0, or kDesCipherFailed when
// the cipher engine fails (it does not on valid arguments); callers map that
// to their own code (51430 enciphering, 51440 MAC).
#pragma once

#include <cstdint>

namespace vk {

inline constexpr std::uint32_t kDesBlockLength = 8;
inline constexpr std::uint32_t kDesKeyLength = 8;
inline constexpr std::uint32_t kTripleDesKeyLength = 16;

inline constexpr int kDesCipherFailed = 1;

int DesEncrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key);
int DesDecrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key);
int TripleDesEncrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key);
int TripleDesDecrypt(const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* key);

// Single DES, ECB, over length bytes (a multiple of 8; anything else, or a
// null pointer, gives kDesCipherFailed). in and out may be the same buffer.
int DesEncryptEcb(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out,
                  const std::uint8_t* key);
int DesDecryptEcb(const std::uint8_t* in, std::uint32_t length, std::uint8_t* out,
                  const std::uint8_t* key);

// The secure-messaging MAC: data followed by 0x80 and zero bytes up to the next
// multiple of 8 (the 0x80 is always added, so data of a multiple of 8 gets a
// whole extra block), enciphered with single DES in CBC mode from an all-zero
// block. mac receives the last cipher block (8 bytes); the card uses the first 4.
int DesMac(const std::uint8_t* data, std::uint32_t length, const std::uint8_t* key,
           std::uint8_t* mac);

// Deciphers n bytes (ECB, single DES) into out and cuts the plain text at the
// last 0x80 byte. *outLength holds the capacity on entry and the plain-text
// length on success.
//   50500  input, out, outLength or key null, n 0 or not a multiple of 8, *outLength 0
//   50600  *outLength below n
//   50610  no 0x80 byte, or the only one at index 0 (also when the cipher fails)
int DesDecryptUnpad(const std::uint8_t* input, std::uint32_t n, std::uint8_t* out,
                    std::uint32_t* outLength, const std::uint8_t* key);

}  // namespace vk
