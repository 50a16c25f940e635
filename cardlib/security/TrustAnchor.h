// SPDX-License-Identifier: Apache-2.0
// What a certificate must be to stand as the root of a chain: the checks
// X.509 chain verification (OpenSSL's X509_verify_cert) makes on a trusted
// root beyond the check of its validity period. Both certificate libraries
// hold their configured or given root to these.
#pragma once

#include <openssl/x509.h>

namespace vk {

enum class AnchorFault {
    kNone,
    kNotSelfIssued,            // its issuer name or authority key identifier is not its own
    kNotCa,                    // CA:FALSE, or v3 with neither basicConstraints nor keyUsage
    kUnknownCriticalExtension  // or an extension that does not parse
};

// RFC 5280: a certificate with a critical extension the checker does not
// know (or an extension that does not parse) is not to be used.
bool HasUnknownCriticalExtension(X509* certificate);

// The first fault in the order above, kNone for a usable root. The root's
// own signature is not checked: a trusted root lends only its key.
AnchorFault TrustAnchorFault(X509* root);

}  // namespace vk
