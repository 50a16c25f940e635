// SPDX-License-Identifier: Apache-2.0
// What a certificate must show, beyond a signature value that its issuer's
// key opens, to count as issued by that issuer: the checks X.509 path
// validation makes on the pair.
#pragma once

#include <cstdint>

namespace vk {

// 0 when the certificate names the issuer's subject as its issuer (names
// compared as X.509 compares them) and, when both carry one, the issuer's
// key identifier; the issuer's key usage, when present, allows signing
// certificates; the certificate is signed with SHA-1 and RSA; and it has no
// critical extension we do not know. 51370 when one of these fails, 51050
// when either certificate is no X.509 certificate at all. The lengths are
// the DER sizes of the two certificates.
int CheckIssuedBy(const std::uint8_t* issuerCert, std::uint32_t issuerCertLength,
                  const std::uint8_t* cert, std::uint32_t certLength);

// 0 when the certificate can stand as the root of a chain: self-issued, a
// CA, and without a critical extension we do not know
// (cardlib/security/TrustAnchor.h). 51370 when it cannot, 51050 when it is no X.509
// certificate. The length is its DER size.
int CheckTrustAnchor(const std::uint8_t* rootCert, std::uint32_t rootCertLength);

}  // namespace vk
