// SPDX-License-Identifier: Apache-2.0
// The CDEA cipher of the digital envelopes: AES-128 in CBC mode with an
// all-zero IV and no padding. A 16-byte key, input a whole number of 16-byte
// blocks, output of the same length; decryption inverts encryption.
#pragma once

#include <cstddef>
#include <cstdint>

namespace client {

inline constexpr std::size_t kCdeaKeyLength = 16;
inline constexpr std::size_t kCdeaBlockLength = 16;

enum class CdeaDirection { kEncrypt, kDecrypt };

// length bytes from in to out (out may be in itself, but no other overlap).
//   0
//   kBadArgument    a null pointer, length 0, not a multiple of 16 or above
//                   INT_MAX
//   kCryptoFailure  the cipher failed
int CdeaTransform(CdeaDirection direction, const std::uint8_t* key, const std::uint8_t* in,
                  std::size_t length, std::uint8_t* out);

}  // namespace client
