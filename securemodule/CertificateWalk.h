// SPDX-License-Identifier: Apache-2.0
// The walk over a DER certificate that the module makes before it hands the
// certificate to the card client, whose key taking takes no length.
#pragma once

#include <cstddef>
#include <cstdint>

namespace mirex {

// The whole size of the DER certificate at cert, of which at most available
// bytes may be read, when every length on the way to its public key fits in
// the element around it: the certificate's three elements fill it exactly,
// tbsCertificate holds the elements up to subjectPublicKeyInfo, and that
// holds its algorithm and key and nothing more. 0 at the first length that
// does not fit (or a tag that is not the one expected there); nothing behind
// it is read. Only header bytes are read, each inside the element the outer
// header announces.
std::uint32_t CheckedCertificateSize(const std::uint8_t* cert, std::size_t available);

}  // namespace mirex
