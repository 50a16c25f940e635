// SPDX-License-Identifier: Apache-2.0
// Changes to a certificate before it is signed again: the extensions and
// names that decide whether it can stand as the root of a chain.
#pragma once

#include <openssl/x509.h>

#include <vector>

namespace test_support {

// A critical extension of an OID nobody knows (1.3.6.1.4.1.55555.1).
void AddUnknownCriticalExtension(X509* certificate);
// Changes to a CA certificate, and whether it can still stand as the root of
// a chain afterwards as OpenSSL's chain verification reads it: none, CA:FALSE,
// neither basicConstraints nor keyUsage, an unknown critical extension, an
// issuer name that is not its own.
struct RootChange {
    const char* what;
    void (*change)(X509* root);
    bool stillARoot;
};
const std::vector<RootChange>& RootChanges();

}  // namespace test_support
