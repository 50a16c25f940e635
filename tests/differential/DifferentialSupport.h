// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the differential checks: one seeded random source per
// program (its seed printed, VESKA_DIFF_SEED replays it), a pool of RSA-1024
// keys made once, and OpenSSL as the judge of signatures and certificates.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "support/Bytes.h"
#include "support/CertificateFields.h"
#include "support/OpenSslHandles.h"

namespace diff {

using test_support::Bytes;
using test_support::PkeyPtr;
using test_support::X509Ptr;

// The program's random source; the first call picks the seed (from
// VESKA_DIFF_SEED when set) and prints it.
std::mt19937_64& Random();
std::uint64_t Seed();
// A number in [low, high].
std::size_t Pick(std::size_t low, std::size_t high);
Bytes RandomBytes(std::size_t count);
// true with the probability numerator / denominator.
bool OneIn(std::size_t denominator);

// The pool: kPoolSize fresh RSA-1024 keys with the exponent 65537.
constexpr std::size_t kPoolSize = 6;
EVP_PKEY* PoolKey(std::size_t index);
EVP_PKEY* AnyPoolKey();
// A pool key other than the one given.
EVP_PKEY* OtherPoolKey(EVP_PKEY* key);

// The 128-byte big-endian modulus of a key.
Bytes Modulus(EVP_PKEY* key);
// The public key with the given modulus and the exponent 65537; null when
// OpenSSL will not build it.
PkeyPtr PublicKeyFromModulus(const Bytes& modulus);

// PKCS#1 v1.5 signature of the data with the digest (SHA-1 unless given).
Bytes Sign(EVP_PKEY* key, const Bytes& data, const EVP_MD* digest = nullptr);
// OpenSSL's verdict on a PKCS#1 v1.5 SHA-1 signature.
bool OpenSslVerifiesData(EVP_PKEY* key, const Bytes& data, const Bytes& signature);
bool OpenSslVerifiesDigest(EVP_PKEY* key, const Bytes& digest, const Bytes& signature);
Bytes Sha1Of(const Bytes& data);

// One byte of the copy replaced by a random different value, or one bit
// flipped, or a byte removed or added.
Bytes Mutated(const Bytes& bytes);

// As d2i_X509 reads it: bytes behind the certificate are left alone.
X509Ptr ParseCertificate(const Bytes& der);
using test_support::DerOf;
// EVP_EncodeBlock: standard base64 without line breaks.
std::string OpenSslBase64(const Bytes& data);

// Time texts YYYYMMDDHHMMSS (UTC) and seconds since 1970.
std::string TimeText(std::int64_t seconds);
std::int64_t SecondsOf(const ASN1_TIME* time);

// "seed N" for failure messages.
std::string ReplayHint();

}  // namespace diff
