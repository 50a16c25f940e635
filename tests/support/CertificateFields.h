// SPDX-License-Identifier: Apache-2.0
// X.509 fields as OpenSSL reads them, as text: the reference the expected
// certificate items are checked against.
#pragma once

#include <openssl/x509.h>

#include <optional>
#include <string>

#include "support/Bytes.h"

namespace test_support {

// The certificate's DER encoding; empty when OpenSSL cannot encode it.
Bytes DerOf(X509* certificate);
// The serial number, big-endian, upper-case hex.
std::string SerialNumberHex(X509* certificate);
// The time as the certificate stores it, without the trailing "Z".
std::string TimeText(const ASN1_TIME* time);
// The first subject entry of the attribute in UTF-8; nullopt when the subject
// has none or it cannot be converted.
std::optional<std::string> SubjectEntryUtf8(X509* certificate, int nid);

}  // namespace test_support
