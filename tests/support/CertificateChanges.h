// Changes to a certificate before it is signed again: the extensions and
// names that decide whether it can stand as the root of a chain.
#pragma once

#include <openssl/x509.h>

namespace test_support {

// The extension replaced by one made from OpenSSL's configuration text (for
// example "critical,CA:FALSE"), or removed when value is null.
void ReplaceExtension(X509* certificate, int nid, const char* value);
// A critical extension of an OID nobody knows (1.3.6.1.4.1.55555.1).
void AddUnknownCriticalExtension(X509* certificate);
// The issuer name set to one common name.
void SetIssuerCommonName(X509* certificate, const char* commonName);

}  // namespace test_support
