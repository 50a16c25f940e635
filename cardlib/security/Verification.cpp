#include "security/Verification.h"

#include <openssl/crypto.h>

#include <cstdio>
#include <cstring>

#include "common/ErrorCodes.h"
#include "platform/Clock.h"
#include "security/Digest.h"
#include "security/RsaBlock.h"

namespace vk {
namespace {

constexpr std::uint32_t kRsaLength = 128;
constexpr std::uint8_t kPublicExponent[3] = {0x01, 0x00, 0x01};
constexpr std::uint32_t kTbsCapacity = 2000;
constexpr std::uint32_t kSignatureCapacity = 200;
constexpr std::uint32_t kKeyCapacity = 200;
constexpr std::size_t kTimeLength = 14;
constexpr int kNotBeforeItem = 21;
constexpr int kNotAfterItem = 22;
constexpr std::uint8_t kHighestPlainTag = 0xA0;
constexpr std::uint32_t kMaxLengthBytes = 4;

struct DerHeader {
    std::uint32_t headerSize = 0;
    std::uint32_t contentLength = 0;
};

// Reads tag and length; false when they or the content reach past `available`.
bool ReadDerHeader(const std::uint8_t* element, std::uint32_t available, DerHeader* header) {
    if (available < 2 || element[0] > kHighestPlainTag) return false;
    const std::uint8_t first = element[1];
    if (first < 0x80) {
        *header = {2, first};
    } else {
        const std::uint32_t count = first & 0x7F;
        if (count == 0 || count > kMaxLengthBytes || 2 + count > available) return false;
        std::uint64_t length = 0;
        for (std::uint32_t i = 0; i < count; ++i) length = (length << 8) | element[2 + i];
        if (length > UINT32_MAX) return false;
        *header = {2 + count, static_cast<std::uint32_t>(length)};
    }
    return static_cast<std::uint64_t>(header->headerSize) + header->contentLength <= available;
}

void CurrentUtcTime(char* text, std::size_t capacity) {
    std::snprintf(text, capacity, "%s", platform::UtcTimeDigits(platform::UtcNow()).c_str());
}

}  // namespace

std::uint32_t DerLength(const std::uint8_t* element, std::uint32_t available, int mode) {
    DerHeader header;
    if (element == nullptr || !ReadDerHeader(element, available, &header)) return 0;
    return mode == kDerWholeSize ? header.headerSize + header.contentLength : header.contentLength;
}

int SplitCert(const std::uint8_t* cert, std::uint32_t certLength, std::uint8_t* tbs,
              std::uint32_t* tbsLength, std::uint8_t* signature, std::uint32_t* signatureLength) {
    if (cert == nullptr || tbs == nullptr || tbsLength == nullptr || signature == nullptr ||
        signatureLength == nullptr || *tbsLength == 0) {
        return err::kCardBadArgument;
    }
    DerHeader outer;
    if (!ReadDerHeader(cert, certLength, &outer)) return err::kCardBadArgument;
    const std::uint8_t* position = cert + outer.headerSize;
    std::uint32_t left = outer.contentLength;

    const std::uint32_t tbsSize = DerLength(position, left, kDerWholeSize);
    if (tbsSize == 0 || *tbsLength < tbsSize) return err::kCardBadArgument;
    std::memcpy(tbs, position, tbsSize);
    *tbsLength = tbsSize;
    position += tbsSize;
    left -= tbsSize;

    const std::uint32_t algorithmSize = DerLength(position, left, kDerWholeSize);
    if (algorithmSize == 0) return err::kCardBadArgument;
    position += algorithmSize;
    left -= algorithmSize;

    DerHeader bits;
    if (!ReadDerHeader(position, left, &bits)) return err::kCardBadArgument;
    std::uint32_t header = bits.headerSize;
    std::uint32_t count = bits.contentLength;
    if (count % 2 == 1) {  // skip the unused-bits byte
        ++header;
        --count;
    }
    if (*signatureLength < count) return err::kCardBadArgument;
    std::memcpy(signature, position + header, count);
    *signatureLength = count;
    return err::kOk;
}

int VerifyHash(ClientLibrary& client, const std::uint8_t* modulus, std::uint32_t modulusLength,
               const std::uint8_t* digest, std::uint32_t digestLength,
               const std::uint8_t* signature, std::uint32_t signatureLength) {
    if (modulus == nullptr || digest == nullptr || signature == nullptr || modulusLength == 0 ||
        signatureLength == 0 || digestLength != kSha1Length) {
        return err::kCardBadArgument;
    }
    std::uint8_t digestInfo[kDigestInfoLength];
    std::uint32_t digestInfoLength = sizeof digestInfo;
    if (BuildDigestInfo(0, digest, digestInfo, &digestInfoLength) != 0)
        return err::kDerEncodeFailed;
    std::uint8_t expected[kRsaLength];
    std::uint32_t expectedLength = sizeof expected;
    if (PadSignatureBlock(digestInfo, digestInfoLength, kRsaLength, expected, &expectedLength) !=
        0) {
        return err::kPkcsEncodeFailed;
    }
    std::uint8_t recovered[200];
    if (int rc = client.RsaPublicOperation(modulus, modulusLength, kPublicExponent,
                                           sizeof kPublicExponent, signature, signatureLength,
                                           recovered, sizeof recovered);
        rc != err::kOk) {
        return rc;
    }
    return CRYPTO_memcmp(expected, recovered, kRsaLength) == 0 ? err::kOk : err::kSignatureMismatch;
}

int VerifyData(ClientLibrary& client, const std::uint8_t* modulus, std::uint32_t modulusLength,
               const std::uint8_t* data, std::uint32_t dataLength, const std::uint8_t* signature,
               std::uint32_t signatureLength) {
    if (modulus == nullptr || modulusLength != kRsaLength || data == nullptr ||
        signature == nullptr || dataLength == 0 || signatureLength == 0) {
        return err::kCardBadArgument;
    }
    std::uint8_t digest[kSha1Length];
    std::uint32_t digestLength = sizeof digest;
    if (Sha1(data, dataLength, digest, &digestLength) != 0) return err::kDigestFailed;
    return VerifyHash(client, modulus, kRsaLength, digest, digestLength, signature,
                      signatureLength);
}

int PublicKeyOfCertificate(ClientLibrary& client, const std::uint8_t* cert,
                           std::uint32_t certLength, std::uint8_t* key, std::uint32_t* keyLength) {
    if (cert == nullptr || DerLength(cert, certLength, kDerWholeSize) == 0) {
        return err::kCardBadArgument;
    }
    return client.PublicKey(cert, key, keyLength);
}

int VerifyCertSignature(ClientLibrary& client, const std::uint8_t* issuerCert,
                        std::uint32_t issuerCertLength, const std::uint8_t* cert,
                        std::uint32_t certLength) {
    if (issuerCert == nullptr || cert == nullptr || issuerCertLength == 0 || certLength == 0) {
        return err::kCardBadArgument;
    }
    std::uint8_t key[kKeyCapacity];
    std::uint32_t keyLength = sizeof key;
    if (int rc = PublicKeyOfCertificate(client, issuerCert, issuerCertLength, key, &keyLength);
        rc != err::kOk) {
        return rc;
    }
    std::uint8_t tbs[kTbsCapacity];
    std::uint32_t tbsLength = sizeof tbs;
    std::uint8_t signature[kSignatureCapacity];
    std::uint32_t signatureLength = sizeof signature;
    if (int rc = SplitCert(cert, certLength, tbs, &tbsLength, signature, &signatureLength);
        rc != err::kOk) {
        return rc;
    }
    return VerifyData(client, key, keyLength, tbs, tbsLength, signature, signatureLength);
}

int GetCertTime(ClientLibrary& client, const std::uint8_t* cert, std::uint32_t certLength,
                char* out, int itemId) {
    if (cert == nullptr || certLength == 0 || out == nullptr) return err::kCardBadArgument;
    char value[256] = {};
    std::uint32_t length = sizeof value;
    if (int rc = client.CertificateItem(cert, certLength, itemId, value, &length); rc != err::kOk) {
        return rc;
    }
    if (length == kTimeLength - 2) {
        std::memcpy(out, "20", 2);
        std::memcpy(out + 2, value, length);
    } else if (length == kTimeLength) {
        std::memcpy(out, value, length);
    } else {
        return err::kCertTime;
    }
    return err::kOk;
}

int CheckCertValidity(ClientLibrary& client, const std::uint8_t* cert, std::uint32_t certLength,
                      const char* atTime) {
    if (cert == nullptr || certLength == 0) return err::kCardBadArgument;
    if (DerLength(cert, certLength, kDerWholeSize) == 0) return err::kCardBadArgument;
    char notBefore[20] = {};
    char notAfter[20] = {};
    if (GetCertTime(client, cert, certLength, notBefore, kNotBeforeItem) != err::kOk ||
        GetCertTime(client, cert, certLength, notAfter, kNotAfterItem) != err::kOk) {
        return err::kCertInfo;
    }
    char now[32] = {};
    if (atTime != nullptr && *atTime != '\0') {
        std::snprintf(now, sizeof now, "%s", atTime);
    } else {
        CurrentUtcTime(now, sizeof now);
    }
    if (std::strcmp(now, notBefore) < 0) return err::kCertNotYetValid;
    if (std::strcmp(now, notAfter) > 0) return err::kCertExpired;
    return err::kOk;
}

}  // namespace vk
