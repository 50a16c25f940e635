#include "DerCertificate.h"

#include <climits>

namespace client {
namespace {

constexpr std::uint8_t kSequenceTag = 0x30;
constexpr std::uint8_t kLongFormFlag = 0x80;
constexpr std::uint8_t kLengthBytesMask = 0x7F;
constexpr std::uint8_t kMaxLengthBytes = 2;

}  // namespace

std::size_t CertificateSizeFromHeader(const std::uint8_t* der) {
    if (der == nullptr || der[0] != kSequenceTag) return 0;
    const std::uint8_t first = der[1];
    std::size_t headerLength = 2;
    std::size_t contentLength = first;
    if ((first & kLongFormFlag) != 0) {
        const auto lengthBytes = static_cast<std::uint8_t>(first & kLengthBytesMask);
        // 80 is the indefinite form, which DER does not allow.
        if (lengthBytes == 0 || lengthBytes > kMaxLengthBytes) return 0;
        contentLength = 0;
        for (std::uint8_t i = 0; i < lengthBytes; ++i)
            contentLength = contentLength << 8 | der[2 + i];
        headerLength += lengthBytes;
    }
    const std::size_t size = headerLength + contentLength;
    return size <= kMaxCertificateLength ? size : 0;
}

X509Ptr ParseCertificate(const std::uint8_t* der, std::size_t length) {
    if (der == nullptr || length == 0 || length > LONG_MAX) return nullptr;
    const unsigned char* cursor = der;
    return X509Ptr(d2i_X509(nullptr, &cursor, static_cast<long>(length)));
}

}  // namespace client
