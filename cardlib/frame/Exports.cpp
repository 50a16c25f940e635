// The exported interface of the card access library: each export checks its
// arguments and the current card, then forwards to the layer that does the
// work. Nothing but these functions is visible outside the library.
#include "frame/ErrorCodes.h"
#include "frame/ErrorMessages.h"
#include "frame/ProcessObjects.h"
#include "vkVeskaApp.h"

#define VK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vk::Api;
namespace err = vk::err;

bool NoCurrentCard() { return !Api().HasCurrentCard(); }

template <typename... Pointers>
bool AnyNull(const Pointers*... pointers) {
    return ((pointers == nullptr) || ...);
}

// An output length that gives no room: missing, zero or (signed) negative.
bool NoCapacity(const unsigned* length) { return length == nullptr || *length == 0; }
bool NoCapacity(const int* length) { return length == nullptr || *length <= 0; }

// Operations of the card command layer and the security services that this
// build does not offer yet answer as an unsupported card operation does.
int NotAvailable() { return err::kNotSupported; }

// The certificate-field exports read the current card's certificate when no
// certificate is handed in.
bool UsesCardCertificate(const unsigned char* cert, int certLen) {
    return cert == nullptr || certLen == 0;
}

int CheckCertificateItemArguments(const unsigned char* cert, int certLen, const char* value,
                                  const unsigned* valueLen) {
    if (value == nullptr || NoCapacity(valueLen)) return err::kBadArgument;
    if (UsesCardCertificate(cert, certLen) && NoCurrentCard()) return err::kCardNotOpen;
    return err::kOk;
}

int CertificateItem(const unsigned char* cert, int certLen, int /*itemId*/, char* value,
                    unsigned* valueLen) {
    if (int rc = CheckCertificateItemArguments(cert, certLen, value, valueLen); rc != err::kOk) {
        return rc;
    }
    return NotAvailable();
}

int CheckMultiSignArguments(const unsigned char* data, int dataLen, const char* out,
                            const unsigned* outLen, const char* separator, int separatorLen,
                            const char* pin, int reserved) {
    if (AnyNull(data, out, separator, pin) || dataLen <= 0 || NoCapacity(outLen) ||
        separatorLen <= 0 || reserved == 0) {
        return err::kBadArgument;
    }
    return NoCurrentCard() ? err::kCardNotOpen : err::kOk;
}

int CheckSignArguments(const unsigned char* data, int dataLen, const unsigned char* signature,
                       const unsigned* signatureLen, const char* pin) {
    constexpr unsigned kSignatureLength = 128;
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (AnyNull(data, signature, signatureLen, pin) || dataLen <= 0 ||
        *signatureLen < kSignatureLength) {
        return err::kBadArgument;
    }
    return err::kOk;
}

}  // namespace

// Opening, closing and state of cards.

VK_EXPORT int VK_API vkOpenCpuCard(int /*readerType*/, int /*readerIndex*/) {
    return NotAvailable();
}

VK_EXPORT int VK_API vkOpenCpuCardEx(void) { return NotAvailable(); }

VK_EXPORT int VK_API vkCloseCpuCard(void) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    return NotAvailable();
}

VK_EXPORT int VK_API vkResetCpuCard(void) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    return NotAvailable();
}

VK_EXPORT int VK_API vkGetCardState(int /*readerType*/, int /*readerIndex*/, int* cardState) {
    if (cardState == nullptr) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkGetReaderState(int readerType, int readerIndex, int* readerState) {
    if (readerState == nullptr) return err::kRaBadArgument;
    return vk::Readers().GetReaderState(readerType, readerIndex, readerState);
}

VK_EXPORT int VK_API vkGetATRAndReaderType(int /*reserved*/, char* text, unsigned* textLen) {
    if (text == nullptr || NoCapacity(textLen)) return err::kBadArgument;
    return NotAvailable();
}

// PIN and data of the current card.

VK_EXPORT int VK_API vkVerifyPassWD(const char* pin, int pinLen) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (pin == nullptr || pinLen <= 0) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkChangePassWD(const char* oldPin, const char* newPin) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (AnyNull(oldPin, newPin)) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkGetRandNum(unsigned char* random, int randomLen) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (random == nullptr || randomLen <= 0) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkGetCardInfoFromCard(char* info, int* infoLen) {
    if (info == nullptr || NoCapacity(infoLen)) return err::kRaBadArgument;
    if (NoCurrentCard()) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkGetCertIDFromCard(char* certId, int* certIdLen) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (certId == nullptr || NoCapacity(certIdLen)) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkGetUserCert(unsigned char* cert, unsigned* certLen) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (cert == nullptr || NoCapacity(certLen)) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkGetUserEnvCert(unsigned char* cert, int* certLen) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (cert == nullptr || NoCapacity(certLen)) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkSymEncrypt(const unsigned char* key, const unsigned char* in,
                                  unsigned char* out, unsigned /*len*/) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (AnyNull(key, in, out)) return err::kBadArgument;
    return err::kNotSupported;
}

VK_EXPORT int VK_API vkSymDecrypt(const unsigned char* key, const unsigned char* in,
                                  unsigned char* out, unsigned /*len*/) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (AnyNull(key, in, out)) return err::kBadArgument;
    return err::kNotSupported;
}

// Signing with the card's key.

VK_EXPORT int VK_API vkSignData(const unsigned char* data, int dataLen, unsigned char* signature,
                                unsigned* signatureLen, const char* pin) {
    if (int rc = CheckSignArguments(data, dataLen, signature, signatureLen, pin); rc != err::kOk) {
        return rc;
    }
    return NotAvailable();
}

VK_EXPORT int VK_API vkSignDataNoHash(const unsigned char* digest, int digestLen,
                                      unsigned char* signature, unsigned* signatureLen,
                                      const char* pin) {
    constexpr int kDigestLength = 20;
    if (int rc = CheckSignArguments(digest, digestLen, signature, signatureLen, pin);
        rc != err::kOk) {
        return rc;
    }
    if (digestLen != kDigestLength) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkSignMultiData(const unsigned char* data, int dataLen, char* out,
                                     unsigned* outLen, const char* separator, int separatorLen,
                                     const char* pin, int reserved) {
    if (int rc = CheckMultiSignArguments(data, dataLen, out, outLen, separator, separatorLen, pin,
                                         reserved);
        rc != err::kOk) {
        return rc;
    }
    return NotAvailable();
}

VK_EXPORT int VK_API vkSignMultiDataNoHash(const unsigned char* data, int dataLen, char* out,
                                           unsigned* outLen, const char* separator,
                                           int separatorLen, const char* pin, int reserved) {
    if (int rc = CheckMultiSignArguments(data, dataLen, out, outLen, separator, separatorLen, pin,
                                         reserved);
        rc != err::kOk) {
        return rc;
    }
    return NotAvailable();
}

// Verification and mutual authentication.

VK_EXPORT int VK_API vkVerifyData(const unsigned char* publicKey, int publicKeyLen,
                                  const unsigned char* data, int dataLen,
                                  const unsigned char* signature, int signatureLen) {
    if (AnyNull(publicKey, data, signature) || publicKeyLen != 128 || dataLen <= 0 ||
        signatureLen != 128) {
        return err::kBadArgument;
    }
    return NotAvailable();
}

VK_EXPORT int VK_API vkVerifyDataNoHash(const unsigned char* publicKey, int publicKeyLen,
                                        const unsigned char* digest, int digestLen,
                                        const unsigned char* signature, int signatureLen) {
    if (AnyNull(publicKey, digest, signature) || publicKeyLen != 128 || digestLen != 20 ||
        signatureLen != 128) {
        return err::kBadArgument;
    }
    return NotAvailable();
}

VK_EXPORT int VK_API vkVerifyCert(const unsigned char* rootCert, int rootCertLen,
                                  const unsigned char* cert, int certLen, const char* /*atTime*/) {
    if (AnyNull(rootCert, cert) || rootCertLen <= 0 || certLen <= 0) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkVerifyServer(const unsigned char* rootCert, int rootCertLen,
                                    const unsigned char* serverCert, int serverCertLen,
                                    const char* /*atTime*/, const unsigned char* data, int dataLen,
                                    const unsigned char* signature, int signatureLen) {
    if (AnyNull(rootCert, serverCert, data, signature) || rootCertLen <= 0 || serverCertLen <= 0 ||
        dataLen <= 0 || signatureLen <= 0) {
        return err::kBadArgument;
    }
    return NotAvailable();
}

VK_EXPORT int VK_API vkVerifyClient(const unsigned char* data, int dataLen, unsigned char* random,
                                    int* randomLen, unsigned char* signature,
                                    unsigned* signatureLen, char* certId, int* certIdLen,
                                    const char* pin, int pinLen) {
    if (AnyNull(data, random, signature, certId, pin) || dataLen <= 0 || NoCapacity(randomLen) ||
        NoCapacity(signatureLen) || NoCapacity(certIdLen) || pinLen <= 0) {
        return err::kBadArgument;
    }
    if (NoCurrentCard()) return err::kCardNotOpen;
    return NotAvailable();
}

// Digital envelopes.

VK_EXPORT int VK_API vkSealEnvelope(const unsigned char* publicKey, const unsigned char* data,
                                    int dataLen, unsigned char* envelope, unsigned* envelopeLen) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (AnyNull(publicKey, data, envelope) || dataLen <= 0 || NoCapacity(envelopeLen)) {
        return err::kBadArgument;
    }
    return NotAvailable();
}

VK_EXPORT int VK_API vkOpenEnvelope(const unsigned char* envelope, unsigned envelopeLen, char* data,
                                    unsigned* dataLen) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (AnyNull(envelope, data) || envelopeLen == 0 || NoCapacity(dataLen)) {
        return err::kBadArgument;
    }
    return NotAvailable();
}

// PEM coding.

VK_EXPORT int VK_API vkEncodePEM(const unsigned char* data, int dataLen, char* pem,
                                 unsigned* pemLen) {
    if (AnyNull(data, pem) || dataLen <= 0 || NoCapacity(pemLen)) return err::kBadArgument;
    return NotAvailable();
}

VK_EXPORT int VK_API vkDecodePEM(const char* pem, int pemLen, unsigned char* data,
                                 unsigned* dataLen) {
    if (AnyNull(pem, data) || pemLen <= 0 || NoCapacity(dataLen)) return err::kBadArgument;
    return NotAvailable();
}

// Certificate fields.

VK_EXPORT int VK_API vkGetInfoFromCert(const unsigned char* cert, int certLen, int itemId,
                                       char* value, unsigned* valueLen) {
    return CertificateItem(cert, certLen, itemId, value, valueLen);
}

#define VK_CERTIFICATE_ITEM_EXPORT(name, item)                                     \
    VK_EXPORT int VK_API name(const unsigned char* cert, int certLen, char* value, \
                              unsigned* valueLen) {                                \
        return CertificateItem(cert, certLen, item, value, valueLen);              \
    }

VK_CERTIFICATE_ITEM_EXPORT(vkGetCertIDFromCert, 1)
VK_CERTIFICATE_ITEM_EXPORT(vkGetUserNameFromCert, 27)
VK_CERTIFICATE_ITEM_EXPORT(vkGetEntNameFromCert, 52)
VK_CERTIFICATE_ITEM_EXPORT(vkGetInsuranceFromCert, 53)
VK_CERTIFICATE_ITEM_EXPORT(vkGetCertTypeFromCert, 54)
VK_CERTIFICATE_ITEM_EXPORT(vkGetCertDealerFromCert, 57)
VK_CERTIFICATE_ITEM_EXPORT(vkGetCertNoFromCert, 69)
VK_CERTIFICATE_ITEM_EXPORT(vkGetCardIDFromCert, 70)
VK_CERTIFICATE_ITEM_EXPORT(vkGetEntModeFromCert, 71)
VK_CERTIFICATE_ITEM_EXPORT(vkGetEntTypeFromCert, 72)

VK_EXPORT int VK_API vkGetUserInfoFromCert(const unsigned char* cert, int certLen, char* info,
                                           unsigned* infoLen, const char* separator,
                                           unsigned separatorLen) {
    if (AnyNull(info, separator) || NoCapacity(infoLen) || separatorLen == 0) {
        return err::kBadArgument;
    }
    if (UsesCardCertificate(cert, certLen) && NoCurrentCard()) return err::kCardNotOpen;
    return NotAvailable();
}

VK_EXPORT int VK_API vkGetPubKeyFromCert(const unsigned char* cert, unsigned char* publicKey,
                                         unsigned* publicKeyLen) {
    if (AnyNull(cert, publicKey) || NoCapacity(publicKeyLen)) return err::kBadArgument;
    return NotAvailable();
}

// Messages.

VK_EXPORT const char* VK_API vkGetErrMsg(int errcode) {
    return vk::FormatErrorMessage(errcode, Api().message);
}
