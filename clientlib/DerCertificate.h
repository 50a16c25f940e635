// SPDX-License-Identifier: Apache-2.0
// Taking DER certificates from callers' buffers without reading past them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "OpenSslPointers.h"

namespace client {

// Larger certificates are refused. Every certificate of the system is at most
// 2000 bytes; callers hold them in buffers of 2048 or 4096.
inline constexpr std::size_t kMaxCertificateLength = 8192;

// The whole size of the DER element at der (header included), read from its
// header alone: a SEQUENCE (30) with a definite length in short form or in
// one or two length bytes. 0 when the header is not of that form or gives more
// than kMaxCertificateLength. Reads only the header bytes that the header
// itself announces (at most 4).
std::size_t CertificateSizeFromHeader(const std::uint8_t* der);

// The certificate in the first `length` bytes of der, parsed without looking
// beyond them; null when they do not begin with one. A DER element that does
// not fit in them is refused before it is parsed.
X509Ptr ParseCertificate(const std::uint8_t* der, std::size_t length);

}  // namespace client
