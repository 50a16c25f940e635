// SPDX-License-Identifier: Apache-2.0
// Certificates with a length in long form where a shorter form would do:
// BER, not DER. Re-encoding a length changes the bytes a signature covers,
// so a change inside tbsCertificate is signed again.
#pragma once

#include <cstddef>
#include <vector>

#include "DifferentialSupport.h"

namespace diff {

// Where the element sits: the child indexes from the outer SEQUENCE down;
// {} is the outer SEQUENCE itself, {0} tbsCertificate, {0, 3} its issuer name.
using DerPath = std::vector<std::size_t>;

// The DER with the length of the element at the path written with one
// length byte more than it needs (0x81 xx for a length below 128, a leading
// zero byte otherwise); the elements around it grow to match. Empty when
// the path names no element.
Bytes WithLongFormLength(const Bytes& der, const DerPath& path);

// The certificate with that length, its tbsCertificate signed again with
// SHA-1 by the key when the element lies inside it.
Bytes CertificateWithLongFormLength(const Bytes& der, const DerPath& path, EVP_PKEY* signer);

}  // namespace diff
