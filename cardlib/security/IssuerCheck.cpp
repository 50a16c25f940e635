// SPDX-License-Identifier: Apache-2.0
#include "security/IssuerCheck.h"

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>

#include "common/ErrorCodes.h"
#include "security/TrustAnchor.h"

namespace vk {
namespace {

// Parses DER certificates with OpenSSL and judges whether one may count as issued by another, or
// may stand as a root. Both checks report an unparsable certificate apart from one that fails its
// rules. No signature value is verified here.
struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

X509Ptr Parse(const std::uint8_t* der, std::uint32_t length) {
    // d2i_X509 advances the pointer it is given, so it works on a local copy; a failed parse
    // yields an empty X509Ptr.
    const unsigned char* position = der;
    return X509Ptr(d2i_X509(nullptr, &position, static_cast<long>(length)));
}

}  // namespace

int CheckIssuedBy(const std::uint8_t* issuerCert, std::uint32_t issuerCertLength,
                  const std::uint8_t* cert, std::uint32_t certLength) {
    const X509Ptr issuer = Parse(issuerCert, issuerCertLength);
    const X509Ptr certificate = Parse(cert, certLength);
    if (!issuer || !certificate) return err::kCardBadArgument;
    // The algorithm and extension tests look at the issued certificate alone, not at the issuer.
    const bool issued = X509_check_issued(issuer.get(), certificate.get()) == X509_V_OK &&
                        X509_get_signature_nid(certificate.get()) == NID_sha1WithRSAEncryption &&
                        !HasUnknownCriticalExtension(certificate.get());
    return issued ? err::kOk : err::kSignatureMismatch;
}

int CheckTrustAnchor(const std::uint8_t* rootCert, std::uint32_t rootCertLength) {
    const X509Ptr root = Parse(rootCert, rootCertLength);
    if (!root) return err::kCardBadArgument;
    return TrustAnchorFault(root.get()) == AnchorFault::kNone ? err::kOk : err::kSignatureMismatch;
}

}  // namespace vk
