// SPDX-License-Identifier: Apache-2.0
#include "DerCertificate.h"

#include <climits>

#include "platform/DerHeader.h"

namespace client {
namespace {

constexpr std::uint8_t kSequenceTag = 0x30;
// 8192 needs no more; no byte behind a longer header is read.
constexpr std::uint32_t kMaxLengthBytes = 2;

}  // namespace

std::size_t CertificateSizeFromHeader(const std::uint8_t* der) {
    platform::DerHeader header;
    if (der == nullptr || der[0] != kSequenceTag ||
        !platform::ReadDerHeader(der, kMaxCertificateLength, &header, kMaxLengthBytes)) {
        return 0;
    }
    return std::size_t{header.headerSize} + header.contentLength;
}

X509Ptr ParseCertificate(const std::uint8_t* der, std::size_t length) {
    if (der == nullptr || length == 0 || length > LONG_MAX ||
        platform::DerElementSize(der, length) == 0) {
        return nullptr;
    }
    // d2i_X509 advances the pointer it is given, so it gets a copy.
    const unsigned char* cursor = der;
    return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(length)));
}

}  // namespace client
