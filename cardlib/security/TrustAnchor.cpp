// SPDX-License-Identifier: Apache-2.0
#include "security/TrustAnchor.h"

#include <openssl/x509v3.h>

namespace vk {

bool HasUnknownCriticalExtension(X509* certificate) {
    return (X509_get_extension_flags(certificate) & (EXFLAG_CRITICAL | EXFLAG_INVALID)) != 0;
}

AnchorFault TrustAnchorFault(X509* root) {
    // Self-signed as chain building reads it: the subject is the issuer and
    // the authority key identifier, when present, names the root's own key.
    // A chain whose root is not would need the root's issuer as well.
    if ((X509_get_extension_flags(root) & EXFLAG_SS) == 0) return AnchorFault::kNotSelfIssued;
    if (X509_check_ca(root) == 0) return AnchorFault::kNotCa;
    if (HasUnknownCriticalExtension(root)) return AnchorFault::kUnknownCriticalExtension;
    return AnchorFault::kNone;
}

}  // namespace vk
