// SPDX-License-Identifier: Apache-2.0
// The card's RSA key and the block operations the card runs with it. All
// blocks are 128 bytes (RSA-1024), big-endian unless said otherwise.
#pragma once

#include <openssl/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SecretBuffer.h"

namespace emu {

constexpr size_t kRsaBlockLength = 128;
constexpr size_t kSha1Length = 20;

// Shared so that a profile (and the card made from it) can be copied.
using PrivateKey = std::shared_ptr<EVP_PKEY>;

// A PEM RSA-1024 private key (PKCS#8 or the traditional form). False with a
// message when it cannot be read or is no RSA-1024 key.
bool LoadPrivateKeyFile(const std::string& path, PrivateKey* key, std::string* error);
bool ParsePrivateKeyPem(const std::string& pem, PrivateKey* key, std::string* error);

// RSA private operation on one block without any padding. False when the
// block is not 128 bytes or not below the modulus.
bool RsaPrivateBlock(EVP_PKEY* key, const std::vector<uint8_t>& block,
                     platform::SecretVector* result);

// 00 01 FF .. FF 00 followed by the SHA-1 DigestInfo of the digest: the block
// a PKCS#1 v1.5 signature enciphers.
std::vector<uint8_t> SignatureBlock(const uint8_t* digest);

// The data of a PKCS#1 v1.5 encryption block: 00 02, at least 8 non-zero
// bytes, 00, data. False when the block is not laid out that way.
bool StripEncryptionPadding(const platform::SecretVector& block, std::vector<uint8_t>* data);

// The same bytes in reverse order: the 300 family holds RSA values
// little-endian.
std::vector<uint8_t> Reversed(const uint8_t* data, size_t len);
std::vector<uint8_t> Reversed(const std::vector<uint8_t>& data);

}  // namespace emu
