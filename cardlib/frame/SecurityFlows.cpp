// SPDX-License-Identifier: Apache-2.0
#include "frame/SecurityFlows.h"

#include <cstring>

#include "card/CosCard.h"
#include "common/ErrorCodes.h"
#include "frame/ApiContext.h"
#include "security/ClientLibrary.h"
#include "security/Envelope.h"
#include "security/IssuerCheck.h"
#include "security/RsaBlock.h"
#include "security/Verification.h"
#include "vkVeskaApp.h"

namespace vk {
namespace {

constexpr std::uint32_t kItemCapacity = 512;
constexpr std::uint32_t kUserInfoItemCapacity = 100;
constexpr unsigned kTimeTextLength = 14;
constexpr int kUserInfoItems[] = {
    VK_CERT_ITEM_NUMBER,           VK_CERT_ITEM_HOLDER_NAME,      VK_CERT_ITEM_ID_TYPE,
    VK_CERT_ITEM_ID_NUMBER,        VK_CERT_ITEM_INSURANCE_NUMBER, VK_CERT_ITEM_CARD_NUMBER,
    VK_CERT_ITEM_ENTERPRISE_NAME,  VK_CERT_ITEM_ENTERPRISE_TYPE,  VK_CERT_ITEM_ENTERPRISE_CODE,
    VK_CERT_ITEM_ACCEPTANCE_POINT, VK_CERT_ITEM_HOLDER_EXTRA,     VK_CERT_ITEM_VALID_FROM,
    VK_CERT_ITEM_VALID_TO};

bool IsValidityItem(int itemId) {
    return itemId == VK_CERT_ITEM_VALID_FROM || itemId == VK_CERT_ITEM_VALID_TO;
}

// The certificate handed in, or the current card's from the cache.
int ChooseCertificate(ApiContext& api, const std::uint8_t* cert, int certLen,
                      const std::uint8_t** chosen, std::uint32_t* chosenLength) {
    if (cert != nullptr && certLen != 0) {
        // Refused before the cast, which would turn -1 into 4294967295.
        if (certLen < 0) return err::kBadArgument;
        *chosen = cert;
        *chosenLength = static_cast<std::uint32_t>(certLen);
        return err::kOk;
    }
    if (!api.HasCurrentCard()) return err::kCardNotOpen;
    return api.CachedUserCertificate(chosen, chosenLength);
}

// Appends bytes to info at *position; 53020 when they do not fit.
int Append(char* info, unsigned capacity, unsigned* position, const char* bytes, unsigned length) {
    // The sum is formed in 64 bits because it could wrap in 32: position 10 plus length 4294967295
    // would give 9 and seem to fit.
    if (*position + static_cast<std::uint64_t>(length) > capacity) return err::kOutputTooSmall;
    std::memcpy(info + *position, bytes, length);
    *position += length;
    return err::kOk;
}

}  // namespace

int CertificateItemText(ApiContext& api, ClientLibrary& client, const std::uint8_t* cert,
                        int certLen, int itemId, char* value, unsigned* valueLen) {
    const std::uint8_t* certificate = nullptr;
    std::uint32_t certificateLength = 0;
    if (int rc = ChooseCertificate(api, cert, certLen, &certificate, &certificateLength);
        rc != err::kOk) {
        return rc;
    }
    // Reading into a local buffer leaves value and *valueLen untouched when the item cannot be
    // read or does not fit.
    char item[kItemCapacity] = {};
    std::uint32_t itemLength = sizeof item;
    if (int rc = client.CertificateItem(certificate, certificateLength, itemId, item, &itemLength);
        rc != err::kOk) {
        return rc;
    }
    if (itemLength > *valueLen) return err::kOutputTooSmall;
    std::memcpy(value, item, itemLength);
    *valueLen = itemLength;
    return err::kOk;
}

int UserInfoText(ApiContext& api, ClientLibrary& client, const std::uint8_t* cert, int certLen,
                 char* info, unsigned* infoLen, const char* separator, unsigned separatorLen) {
    const unsigned capacity = *infoLen;
    unsigned position = 0;
    for (int itemId : kUserInfoItems) {
        // An item longer than 100 bytes fails the whole text with kOutputTooSmall, however large
        // info is.
        char value[kUserInfoItemCapacity] = {};
        unsigned valueLength = kUserInfoItemCapacity;
        if (int rc = CertificateItemText(api, client, cert, certLen, itemId, value, &valueLength);
            rc != err::kOk) {
            return rc;
        }
        char time[kTimeTextLength];
        const char* text = value;
        // Only items 21 and 22 are rewritten, and only if the conversion succeeds; otherwise the
        // text stays as read. time has no closing NUL, so its length must go with it.
        if (IsValidityItem(itemId) && FourDigitYearTime(value, valueLength, time)) {
            text = time;
            valueLength = kTimeTextLength;
        }
        if (int rc = Append(info, capacity, &position, text, valueLength); rc != err::kOk) {
            return rc;
        }
        // Written after the last item too, so info needs room for 13 separators although 12
        // remain. With 200 characters of values and a 2-byte separator, 226 bytes are needed and
        // 224 reported.
        if (int rc = Append(info, capacity, &position, separator, separatorLen); rc != err::kOk) {
            return rc;
        }
    }
    position -= separatorLen;
    // Lies inside info because the dropped separator had at least one byte; the NUL is not counted
    // in *infoLen.
    info[position] = '\0';
    *infoLen = position;
    return err::kOk;
}

int VerifyCertificate(ClientLibrary& client, const std::uint8_t* rootCert, int rootCertLen,
                      const std::uint8_t* cert, int certLen, const char* atTime) {
    const auto rootLength = static_cast<std::uint32_t>(rootCertLen);
    const auto certLength = static_cast<std::uint32_t>(certLen);
    if (int rc = VerifyCertSignature(client, rootCert, rootLength, cert, certLength);
        rc != err::kOk) {
        return rc;
    }
    // The root only stands for the chain when it could be a root at all and
    // is itself valid at the moment.
    if (int rc = CheckTrustAnchor(rootCert, DerLength(rootCert, rootLength, kDerWholeSize));
        rc != err::kOk) {
        return rc;
    }
    if (int rc = CheckCertValidity(client, cert, certLength, atTime); rc != err::kOk) return rc;
    return CheckRootValidity(client, rootCert, rootLength, atTime);
}

int VerifyServer(ClientLibrary& client, const std::uint8_t* rootCert, int rootCertLen,
                 const std::uint8_t* serverCert, int serverCertLen, const char* atTime,
                 const std::uint8_t* data, int dataLen, const std::uint8_t* signature,
                 int signatureLen) {
    if (int rc =
            VerifyCertificate(client, rootCert, rootCertLen, serverCert, serverCertLen, atTime);
        rc != err::kOk) {
        return rc;
    }
    // The key is taken from the server certificate only after that certificate has passed, so a
    // good data signature under an unconfirmed key is not accepted.
    std::uint8_t key[kRsaBlockLength];
    std::uint32_t keyLength = sizeof key;
    if (int rc = PublicKeyOfCertificate(client, serverCert,
                                        static_cast<std::uint32_t>(serverCertLen), key, &keyLength);
        rc != err::kOk) {
        return rc;
    }
    return VerifyData(client, key, keyLength, data, static_cast<std::uint32_t>(dataLen), signature,
                      static_cast<std::uint32_t>(signatureLen));
}

int SealEnvelopeWithCard(ClientLibrary& client, CosCard& card, const std::uint8_t* publicKey,
                         const std::uint8_t* data, int dataLen, std::uint8_t* envelope,
                         unsigned* envelopeLen) {
    // Holds the card by reference, so this source must not be kept beyond the call.
    const RandomSource random = [&card](std::uint8_t* out, std::uint32_t length) {
        return card.GetRandom(out, length);
    };
    return SealEnvelope(client, random, publicKey, data, static_cast<std::uint32_t>(dataLen),
                        envelope, envelopeLen);
}

int OpenEnvelopeWithCard(ClientLibrary& client, CosCard& card, const std::uint8_t* envelope,
                         unsigned envelopeLen, char* data, unsigned* dataLen) {
    // The private key operation stays with the card; the envelope code receives only the decrypted
    // key block through this callback.
    const KeyBlockOpener openKeyBlock = [&card](const std::uint8_t* block,
                                                std::uint32_t blockLength, std::uint8_t* key,
                                                std::uint32_t* keyLength) {
        return card.PrivateKeyDecrypt(block, blockLength, key, keyLength);
    };
    return OpenEnvelope(client, openKeyBlock, envelope, envelopeLen,
                        reinterpret_cast<std::uint8_t*>(data), dataLen);
}

}  // namespace vk
