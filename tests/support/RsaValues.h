// SPDX-License-Identifier: Apache-2.0
// RSA values for the tests of signature checks: a key with room above its
// modulus, and a signature raised by the modulus (s + n), which opens like s
// under a public operation that reduces its input.
#pragma once

#include <openssl/evp.h>

#include "support/Bytes.h"
#include "support/OpenSslHandles.h"

namespace test_support {

// The key's modulus left-padded to 128 bytes; empty when it is longer.
Bytes PaddedModulus(EVP_PKEY* key);

// A fresh 1024-bit key (exponent 65537) whose modulus leaves room for s + n
// in 128 bytes for about every other signature s: its top byte at most C0.
PkeyPtr KeyWithRoomAboveModulus();

// s + n (both 128 bytes big-endian) when it still fits in 128 bytes; empty
// otherwise.
Bytes PlusModulus(const Bytes& signature, const Bytes& modulus);

// OpenSSL's verdict on a PKCS#1 v1.5 SHA-1 signature of data.
bool OpenSslVerifiesSha1(EVP_PKEY* key, const Bytes& data, const Bytes& signature);

}  // namespace test_support
