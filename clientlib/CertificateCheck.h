// SPDX-License-Identifier: Apache-2.0
// The certificate check of GetCertVerified: is the certificate issued by the
// root configured for the library, unchanged since, and valid at a time?
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace client {

// The statuses (the public header's CPUCARD_CERT_ values).
inline constexpr int kCertValid = 0;
inline constexpr int kCertOtherIssuer = -1;
inline constexpr int kCertTampered = -2;
inline constexpr int kCertNotYetValid = -3;
inline constexpr int kCertExpired = -4;
inline constexpr int kCertUnreadable = -5;

// The root certificate: the file $VESKA_CLIENT_ROOT names when it is an
// absolute path, else root.der in the system directory ($VESKA_SYSTEM_DIR).
std::string RootCertificatePath();

// Checks, in this order, and returns the first status that is not valid:
//   -5  the certificate (length bytes of DER), the root file or atTime is
//       unusable; so is a certificate with a critical extension OpenSSL does
//       not know, and a root that cannot stand as the root of a chain (not
//       self-issued, no CA, or with such an extension: cardlib/security/TrustAnchor.h)
//   -1  its issuer is not the root: the issuer name differs from the root's
//       subject, or the authority key identifier from the root's key
//       identifier
//   -2  the root's key does not verify its signature (changed after signing)
//   -3  atTime lies before notBefore of the certificate, then of the root
//   -4  atTime lies at or after notAfter of the certificate, then of the root
// notBefore belongs to the period, notAfter does not (as OpenSSL reads it).
// atTime: null or empty for the current time, else 14 digits YYYYMMDDHHMMSS
// in UTC.
int CheckCertificate(const std::uint8_t* cert, std::size_t length, const char* atTime);

}  // namespace client
