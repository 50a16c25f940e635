// SPDX-License-Identifier: Apache-2.0
// The RSA public-key side of the library, done in software: the raw public
// operation, the modulus of a certificate's key, PKCS#1 v1.5 signature
// verification and key transport blocks. Keys are 1024-bit: a 128-byte
// big-endian modulus with the public exponent 65537.
#pragma once

#include <openssl/x509.h>

#include <array>
#include <cstddef>
#include <cstdint>

#include "security/Digest.h"
#include "security/RsaBlock.h"

namespace client {

using vk::kRsaBlockLength;
using vk::kSha1Length;
inline constexpr std::size_t kMaxExponentLength = kRsaBlockLength;

using Sha1Digest = std::array<std::uint8_t, kSha1Length>;

// block := block^exponent mod modulus, both 128 bytes big-endian, the result
// left-padded to 128 bytes. block is changed only on success.
//   0
//   kUnusableKey    a modulus of fewer than 1024 bits (its top bit clear)
//   kBadArgument    exponentLength 0 or above 128, an even modulus, or a
//                   block not below the modulus (never reduced: no RSA
//                   result of the key is that large)
//   kCryptoFailure  the big-number arithmetic failed
int RawPublicOperation(std::uint8_t* block, const std::uint8_t* exponent,
                       std::size_t exponentLength, const std::uint8_t* modulus);

// The 128-byte modulus of the certificate's key. kUnusableKey unless the key
// is RSA with a modulus of exactly 1024 bits and the exponent 65537.
int CertificateModulus(X509* certificate, std::uint8_t* modulus);

// SHA-1 of length bytes (length 0 included, data may then be null).
int Sha1(const std::uint8_t* data, std::size_t length, Sha1Digest* digest);

// 0 when signature (128 bytes) is the PKCS#1 v1.5 signature of the SHA-1
// digest under the modulus; kUnusableKey for a modulus of fewer than 1024
// bits; kSignatureMismatch otherwise (a signature not below the modulus
// included, as OpenSSL refuses it).
int VerifyDigestSignature(const std::uint8_t* modulus, const std::uint8_t* digest,
                          const std::uint8_t* signature);

// data (1 to 117 bytes) in a fresh PKCS#1 v1.5 block of type 2, raised to
// 65537 mod modulus: 128 bytes into out.
int EncryptForKey(const std::uint8_t* modulus, const std::uint8_t* data, std::size_t length,
                  std::uint8_t* out);

}  // namespace client
