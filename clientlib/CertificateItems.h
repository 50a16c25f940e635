// SPDX-License-Identifier: Apache-2.0
// Certificate items by item number, where docs/certificate-profile.md puts
// them: the serial number (1), the validity (21, 22), subject attributes (27,
// 52, 69, 71, 72) and the holder extension (53, 54, 57, 70, 74).
#pragma once

#include <openssl/x509.h>

#include <string>

namespace client {

// The item's text in UTF-8 as the certificate carries it: the serial number
// as upper-case hex of its DER content bytes without a leading sign byte 00;
// times as encoded without the final Z (12 digits for UTCTime, 14 for
// GeneralizedTime); subject attributes of any string type; holder items.
//   0
//   kNoItem          unknown item number, or an item the certificate does not
//                    carry or carries empty
//   kBadCertificate  the item's field is malformed (a time not in the Z form,
//                    a holder extension that is not a list of item and text)
int ReadCertificateItem(X509* certificate, int itemId, std::string* utf8);

}  // namespace client
