// SPDX-License-Identifier: Apache-2.0
// Verifying RSA signatures and certificates on the host. The RSA public
// operation and the reading of keys and validity dates go through the card
// client library; the digest, padding, comparison and the DER walk that
// splits a certificate are our own.
#pragma once

#include <cstdint>

#include "security/ClientLibrary.h"

namespace vk {

inline constexpr int kDerWholeSize = 100;
inline constexpr int kDerContentSize = 200;

// The whole size (mode kDerWholeSize) or content length (kDerContentSize) of
// the DER element at `element`; 0 for a context tag above A0 and for an
// element that does not fit in the `available` bytes.
std::uint32_t DerLength(const std::uint8_t* element, std::uint32_t available, int mode);

// The tbsCertificate element (header included) and the signature bytes.
// 51050 unless the certificate is a SEQUENCE of exactly a SEQUENCE, a
// SEQUENCE and a BIT STRING that fit in certLength and the buffers; 51370
// when the outer signature algorithm differs from the one tbsCertificate
// names or the BIT STRING has unused bits (bytes changed outside the signed
// part).
int SplitCert(const std::uint8_t* cert, std::uint32_t certLength, std::uint8_t* tbs,
              std::uint32_t* tbsLength, std::uint8_t* signature, std::uint32_t* signatureLength);

int VerifyHash(ClientLibrary& client, const std::uint8_t* modulus, std::uint32_t modulusLength,
               const std::uint8_t* digest, std::uint32_t digestLength,
               const std::uint8_t* signature, std::uint32_t signatureLength);
int VerifyData(ClientLibrary& client, const std::uint8_t* modulus, std::uint32_t modulusLength,
               const std::uint8_t* data, std::uint32_t dataLength, const std::uint8_t* signature,
               std::uint32_t signatureLength);
// The certificate's signature under the issuer's key, and then
// CheckIssuedBy: the names, key identifiers and key usage that make the pair
// issuer and issued, SHA-1 with RSA, no unknown critical extension (51370).
int VerifyCertSignature(ClientLibrary& client, const std::uint8_t* issuerCert,
                        std::uint32_t issuerCertLength, const std::uint8_t* cert,
                        std::uint32_t certLength);
// A validity item as 14 characters YYYYMMDDHHMMSS (no NUL written): a
// 12-character UTCTime text gets its century as RFC 5280 reads it (YY of 50
// to 99: 19YY, 00 to 49: 20YY), 14 characters are copied. False for any
// other length.
bool FourDigitYearTime(const char* value, std::uint32_t length, char* out);

// out: 14 characters YYYYMMDDHHMMSS (no NUL); itemId 21 (start) or 22 (end).
// A time text that names no moment of the calendar (month 13, 30 February,
// hour 24) is refused (51560).
int GetCertTime(ClientLibrary& client, const std::uint8_t* cert, std::uint32_t certLength,
                char* out, int itemId);
// atTime: 14 digits in UTC, or null/empty for now. Both bounds of the
// period belong to it.
int CheckCertValidity(ClientLibrary& client, const std::uint8_t* cert, std::uint32_t certLength,
                      const char* atTime);
// The same for the root of a chain, read as X.509 chain verification reads
// a trusted root's period: notAfter itself is past it (51580).
int CheckRootValidity(ClientLibrary& client, const std::uint8_t* root, std::uint32_t rootLength,
                      const char* atTime);
// The modulus of a certificate handed in from outside: its DER length must
// lie within certLength before the client library reads it.
int PublicKeyOfCertificate(ClientLibrary& client, const std::uint8_t* cert,
                           std::uint32_t certLength, std::uint8_t* key, std::uint32_t* keyLength);

}  // namespace vk
