// SPDX-License-Identifier: Apache-2.0
// The exported interface of the card access library: each export checks its
// arguments and the current card, then forwards to the layer that does the
// work. Nothing but these functions is visible outside the library.
#include <cstdio>
#include <cstring>
#include <utility>

#include "card/PinBuffer.h"
#include "common/ErrorCodes.h"
#include "frame/ErrorMessages.h"
#include "frame/MultiSign.h"
#include "frame/ProcessObjects.h"
#include "frame/SecurityFlows.h"
#include "platform/ExportGuard.h"
#include "platform/ExportVisibility.h"
#include "platform/HexText.h"
#include "readers/ReaderTypes.h"
#include "security/Digest.h"
#include "security/Pem.h"
#include "security/RsaBlock.h"
#include "security/Verification.h"
#include "vkVeskaApp.h"

// C linkage keeps the exported names unmangled, so a program can look them up by plain name. It
// also means that two exports cannot share a name with different parameters.
#define VK_EXPORT extern "C" VESKA_EXPORT_VISIBILITY

namespace {

using vk::Api;
using vk::CosCard;
namespace err = vk::err;

// Every export runs its body under this guard.
constexpr platform::GuardCodes kGuardCodes{err::kAllocation, err::kSystemFault};

template <typename Body>
int Guarded(Body&& body) noexcept {
    return platform::RunGuarded(kGuardCodes, body);
}

// A false result does not promise a card object: WithCurrentCard still tests the pointer and
// reports kNoCardObject when it is null.
bool NoCurrentCard() { return !Api().HasCurrentCard(); }

// Runs a card operation on the current card's object (51540 when the
// current handle has none).
template <typename Operation>
int WithCurrentCard(Operation operation) {
    CosCard* card = Api().CurrentCard();
    return card != nullptr ? operation(*card) : err::kNoCardObject;
}

// A signed in/out length of the interface as the card layer's unsigned one;
// written back only on success.
template <typename Operation>
int WithUnsignedLength(int* length, Operation operation) {
    // Callers test NoCapacity first, so the value is positive here. A -1 let through would become
    // 4294967295 and claim a huge buffer.
    std::uint32_t value = static_cast<std::uint32_t>(*length);
    const int rc = operation(&value);
    // After a failure the caller's variable still holds the capacity it came in with, so the call
    // can be repeated with the same arguments.
    if (rc == err::kOk) *length = static_cast<int>(value);
    return rc;
}

// Compares the pointers without reading through them. In a condition it must stand before any test
// that dereferences one of them, because || evaluates from left to right and stops at the first
// true operand.
template <typename... Pointers>
bool AnyNull(const Pointers*... pointers) {
    return ((pointers == nullptr) || ...);
}

// Lengths the caller states for the fixed-size RSA and SHA-1 values.
bool IsRsaLength(int length) { return std::cmp_equal(length, vk::kRsaBlockLength); }
bool IsSha1Length(int length) { return std::cmp_equal(length, vk::kSha1Length); }

// An output length that gives no room: missing, zero or (signed) negative.
bool NoCapacity(const unsigned* length) { return length == nullptr || *length == 0; }
// The signed overload exists to catch negative lengths, which would look like large capacities
// once converted to unsigned.
bool NoCapacity(const int* length) { return length == nullptr || *length <= 0; }

// The certificate-field exports read the current card's certificate when no
// certificate is handed in.
bool UsesCardCertificate(const unsigned char* cert, int certLen) {
    // Either sign is enough, so a non-null certificate with length 0 also selects the card's. A
    // negative length beside a non-null pointer does not; ChooseCertificate refuses that one with
    // kBadArgument.
    return cert == nullptr || certLen == 0;
}

// Arguments are tested before the card, so a null value gives kBadArgument even when no card is
// open. CheckSignArguments uses the reverse order.
int CheckCertificateItemArguments(const unsigned char* cert, int certLen, const char* value,
                                  const unsigned* valueLen) {
    if (value == nullptr || NoCapacity(valueLen)) return err::kBadArgument;
    // The card matters only as the source of the certificate. With a certificate handed in, the
    // field exports work without an open card.
    if (UsesCardCertificate(cert, certLen) && NoCurrentCard()) return err::kCardNotOpen;
    return err::kOk;
}

int CertificateItem(const unsigned char* cert, int certLen, int itemId, char* value,
                    unsigned* valueLen) {
    if (int rc = CheckCertificateItemArguments(cert, certLen, value, valueLen); rc != err::kOk) {
        return rc;
    }
    // itemId has no range check on the way down, so the answer to an unknown id is whatever code
    // the client library returns.
    return vk::CertificateItemText(Api(), vk::Client(), cert, certLen, itemId, value, valueLen);
}

// Covers only what concerns the list as a whole. The current card and the length of the single
// items are left to the export that signs them. The value of reserved has no use beyond this test,
// but it must not be zero.
int CheckMultiSignArguments(const unsigned char* data, int dataLen, const char* out,
                            const unsigned* outLen, const char* separator, int separatorLen,
                            const char* pin, int reserved) {
    if (AnyNull(data, out, separator, pin) || dataLen <= 0 || NoCapacity(outLen) ||
        separatorLen <= 0 || reserved == 0) {
        return err::kBadArgument;
    }
    return err::kOk;
}

int SignWithCurrentCard(const unsigned char* data, int dataLen, unsigned char* signature,
                        unsigned* signatureLen, const char* pin) {
    // The buffer has to outlive the card operation, which works on a pointer into it, so it is
    // declared outside the lambda. A PIN of "123456" becomes six character bytes and two zero
    // bytes; a ninth character is ignored.
    const vk::PinBuffer pinBytes(pin);
    return WithCurrentCard([&](CosCard& card) {
        return card.SignData(data, static_cast<std::uint32_t>(dataLen), signature, signatureLen,
                             pinBytes.Bytes());
    });
}

// Does not check the digest length itself; vkSignDataNoHash has settled it before calling.
int SignHashWithCurrentCard(const unsigned char* digest, int digestLen, unsigned char* signature,
                            unsigned* signatureLen, const char* pin) {
    const vk::PinBuffer pinBytes(pin);
    return WithCurrentCard([&](CosCard& card) {
        return card.SignHash(digest, static_cast<std::uint32_t>(digestLen), signature, signatureLen,
                             pinBytes.Bytes());
    });
}

// "<ATR in lower-case hex>||<reader type in four digits>".
int WriteAtrAndReaderType(const std::uint8_t* atr, unsigned atrLength, int readerType, char* text,
                          unsigned* textLen) {
    // Two hex letters per ATR byte, plus two bars and four digits. An ATR of 11 bytes with reader
    // type 5 gives 22 + 6 = 28 characters ending in "||0005".
    const unsigned length = 2 * atrLength + 6;
    // One byte more than the reported length is required for the closing NUL that snprintf writes:
    // 29 for a text of 28. The test must precede EncodeHex, which is not told the size of the
    // buffer.
    if (*textLen < length + 1) return err::kOutputTooSmall;
    platform::EncodeHex(atr, atrLength, text, platform::HexLetters::kLower);
    // The size 7 is two bars, four digits and the NUL, which matches the room reserved above.
    // Raising the digit count means changing this size and the 6 in the length together.
    std::snprintf(text + 2 * atrLength, 7, "||%04d", readerType);
    *textLen = length;
    return err::kOk;
}

int CheckSignArguments(const unsigned char* data, int dataLen, const unsigned char* signature,
                       const unsigned* signatureLen, const char* pin) {
    if (NoCurrentCard()) return err::kCardNotOpen;
    if (AnyNull(data, signature, signatureLen, pin) || dataLen <= 0 ||
        *signatureLen < vk::kRsaBlockLength) {
        return err::kBadArgument;
    }
    return err::kOk;
}

}  // namespace

// Opening, closing and state of cards.

VK_EXPORT int VK_API vkOpenCpuCard(int readerType, int readerIndex) {
    return Guarded([&] { return Api().Open(readerType, readerIndex); });
}

VK_EXPORT int VK_API vkOpenCpuCardEx(void) {
    return Guarded([&] { return Api().OpenWithProbe(); });
}

VK_EXPORT int VK_API vkCloseCpuCard(void) {
    return Guarded([&] { return Api().CloseCurrentCard(); });
}

VK_EXPORT int VK_API vkResetCpuCard(void) {
    return Guarded([&] { return Api().ResetCurrentCard(); });
}

VK_EXPORT int VK_API vkGetCardState(int readerType, int readerIndex, int* cardState) {
    return Guarded([&] {
        if (cardState == nullptr) return err::kBadArgument;
        const int opened = vkOpenCpuCard(readerType, readerIndex);
        const vk::ReaderTypeDescriptor* type = vk::FindReaderType(readerType);
        if (type != nullptr && type->cardState == vk::CardStateRule::kOpenSuffices) {
            *cardState = opened == err::kOk ? VK_CARD_STATE_USABLE : VK_CARD_STATE_NO_CARD;
        } else if (opened == err::kOk) {
            *cardState =
                vkResetCpuCard() == err::kOk ? VK_CARD_STATE_USABLE : VK_CARD_STATE_NO_CARD;
        } else if (opened == err::kPcscInit || opened == err::kNoCard ||
                   opened == err::kVeskaOpen) {
            *cardState = VK_CARD_STATE_NO_CARD;
        } else {
            *cardState = VK_CARD_STATE_FAILED;
        }
        return err::kOk;
    });
}

VK_EXPORT int VK_API vkGetReaderState(int readerType, int readerIndex, int* readerState) {
    return Guarded([&] {
        // Reports kRaBadArgument, not the kBadArgument that most exports use; callers comparing
        // codes depend on the difference.
        if (readerState == nullptr) return err::kRaBadArgument;
        return vk::Readers().GetReaderState(readerType, readerIndex, readerState);
    });
}

// Works on a connection of its own, found by probing, instead of the current card, so no card has
// to be opened beforehand.
VK_EXPORT int VK_API vkGetATRAndReaderType(int /*reserved*/, char* text, unsigned* textLen) {
    return Guarded([&] {
        if (text == nullptr || NoCapacity(textLen)) return err::kBadArgument;
        vk::CardConnectionManager& cards = vk::Cards();
        std::int32_t handle = 0;
        // Leaves before the Close below because a failed probe gives nothing to read. After this
        // line a failing step only skips the later steps and still reaches Close, so a new step
        // must not return directly or the connection stays open.
        if (int rc = cards.Probe(&handle); rc != err::kOk) return rc;
        // Roomy for an ATR, which ISO 7816-3 limits to 33 bytes.
        std::uint8_t atr[512];
        unsigned atrLength = sizeof atr;
        int readerType = 0;
        int rc = cards.ReadAtr(handle, atr, &atrLength);
        if (rc == err::kOk) rc = cards.GetReaderType(handle, &readerType);
        if (rc == err::kOk) rc = WriteAtrAndReaderType(atr, atrLength, readerType, text, textLen);
        // The result of closing is dropped on purpose of the return value: the caller gets the
        // code of the reading steps.
        cards.Close(&handle);
        return rc;
    });
}

// PIN and data of the current card.

VK_EXPORT int VK_API vkVerifyPassWD(const char* pin, int pinLen) {
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        if (pin == nullptr || pinLen <= 0) return err::kBadArgument;
        return WithCurrentCard([&](CosCard& card) {
            // The PIN goes to the card layer as given; there is no cut to 8 bytes at this level.
            return card.VerifyPin(reinterpret_cast<const std::uint8_t*>(pin), pinLen);
        });
    });
}

VK_EXPORT int VK_API vkChangePassWD(const char* oldPin, const char* newPin) {
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        if (AnyNull(oldPin, newPin)) return err::kBadArgument;
        // Both PINs are brought to the same fixed 8 bytes, zero filled. The two buffers live until
        // the card operation has returned, since the lambda refers to them.
        const vk::PinBuffer oldBytes(oldPin);
        const vk::PinBuffer newBytes(newPin);
        return WithCurrentCard(
            [&](CosCard& card) { return card.ChangePin(oldBytes.Bytes(), newBytes.Bytes()); });
    });
}

VK_EXPORT int VK_API vkGetRandNum(unsigned char* random, int randomLen) {
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        if (random == nullptr || randomLen <= 0) return err::kBadArgument;
        return WithCurrentCard([&](CosCard& card) {
            // randomLen is an exact request and not a capacity: the count is passed by value, and
            // no length is reported back.
            return card.GetRandom(random, static_cast<std::uint32_t>(randomLen));
        });
    });
}

VK_EXPORT int VK_API vkGetCardInfoFromCard(char* info, int* infoLen) {
    return Guarded([&] {
        // Two different codes leave this export early: kRaBadArgument for the arguments, which are
        // tested first, and kBadArgument when there is no current card.
        if (info == nullptr || NoCapacity(infoLen)) return err::kRaBadArgument;
        if (NoCurrentCard()) return err::kBadArgument;
        return WithCurrentCard([&](CosCard& card) {
            // The card is checked before its data is read; if that fails, neither info nor
            // *infoLen has been touched.
            if (int rc = card.CheckCard(); rc != err::kOk) return rc;
            return WithUnsignedLength(infoLen, [&](std::uint32_t* length) {
                return card.GetCardInfo(reinterpret_cast<std::uint8_t*>(info), length);
            });
        });
    });
}

VK_EXPORT int VK_API vkGetCertIDFromCard(char* certId, int* certIdLen) {
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        if (certId == nullptr || NoCapacity(certIdLen)) return err::kBadArgument;
        return WithCurrentCard([&](CosCard& card) {
            // *certIdLen goes in as the capacity of certId and comes back as the length read, but
            // only if the read succeeds.
            return WithUnsignedLength(certIdLen, [&](std::uint32_t* length) {
                return card.ReadCertId(reinterpret_cast<std::uint8_t*>(certId), length);
            });
        });
    });
}

VK_EXPORT int VK_API vkGetUserCert(unsigned char* cert, unsigned* certLen) {
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        if (cert == nullptr || NoCapacity(certLen)) return err::kBadArgument;
        // The pointer refers to the certificate held by the API context, so it is copied out at
        // once and not handed to the caller.
        const std::uint8_t* cached = nullptr;
        std::uint32_t length = 0;
        if (int rc = Api().CachedUserCertificate(&cached, &length); rc != err::kOk) return rc;
        // A buffer that is too small leaves *certLen as it was, so the caller learns that the room
        // is short but not how much is needed.
        if (*certLen < length) return err::kOutputTooSmall;
        std::memcpy(cert, cached, length);
        *certLen = length;
        return err::kOk;
    });
}

VK_EXPORT int VK_API vkGetUserEnvCert(unsigned char* cert, int* certLen) {
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        if (cert == nullptr || NoCapacity(certLen)) return err::kBadArgument;
        // This certificate is read through the card object, whereas vkGetUserCert takes its one
        // from the cache.
        return WithCurrentCard([&](CosCard& card) {
            return WithUnsignedLength(certLen, [&](std::uint32_t* length) {
                return card.ReadEncryptionCert(cert, length);
            });
        });
    });
}

VK_EXPORT int VK_API vkSymEncrypt(const unsigned char* key, const unsigned char* in,
                                  unsigned char* out, unsigned len) {
    // One len serves both in and out, so out must have room for as many bytes as are read from in.
    // The length is passed on as it is, zero included.
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        if (AnyNull(key, in, out)) return err::kBadArgument;
        return WithCurrentCard([&](CosCard& card) { return card.SymEncrypt(key, in, out, len); });
    });
}

VK_EXPORT int VK_API vkSymDecrypt(const unsigned char* key, const unsigned char* in,
                                  unsigned char* out, unsigned len) {
    // Takes the same arguments under the same rules as vkSymEncrypt, with out receiving the
    // decrypted bytes.
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        if (AnyNull(key, in, out)) return err::kBadArgument;
        return WithCurrentCard([&](CosCard& card) { return card.SymDecrypt(key, in, out, len); });
    });
}

// Signing with the card's key.

// The multi-signature exports: their own argument checks, then each item
// signed by one of the single-signature exports, whose checks (the current
// card among them) apply per item.
namespace {

using SingleSignExport = decltype(&vkSignData);

// Adapts a five-parameter export to the four-parameter signer that SignMultiData expects, by
// binding the PIN. The export used decides whether an item is treated as data or as a finished
// digest.
int SignMultiWith(SingleSignExport signItem, const unsigned char* data, int dataLen, char* out,
                  unsigned* outLen, const char* separator, int separatorLen, const char* pin,
                  int reserved) {
    if (int rc = CheckMultiSignArguments(data, dataLen, out, outLen, separator, separatorLen, pin,
                                         reserved);
        rc != err::kOk) {
        return rc;
    }
    // Capturing pin by value copies only the pointer, which is enough because the signer is used
    // during this call. As signItem is an export, each item gets its own guard, card check and PIN
    // buffer.
    return vk::SignMultiData(data, dataLen, out, outLen, separator, separatorLen,
                             [signItem, pin](const std::uint8_t* item, int itemLength,
                                             std::uint8_t* signature, unsigned* signatureLength) {
                                 return signItem(item, itemLength, signature, signatureLength, pin);
                             });
}

}  // namespace

VK_EXPORT int VK_API vkSignData(const unsigned char* data, int dataLen, unsigned char* signature,
                                unsigned* signatureLen, const char* pin) {
    return Guarded([&] {
        if (int rc = CheckSignArguments(data, dataLen, signature, signatureLen, pin);
            rc != err::kOk) {
            return rc;
        }
        return SignWithCurrentCard(data, dataLen, signature, signatureLen, pin);
    });
}

VK_EXPORT int VK_API vkSignDataNoHash(const unsigned char* digest, int digestLen,
                                      unsigned char* signature, unsigned* signatureLen,
                                      const char* pin) {
    return Guarded([&] {
        if (int rc = CheckSignArguments(digest, digestLen, signature, signatureLen, pin);
            rc != err::kOk) {
            return rc;
        }
        if (!IsSha1Length(digestLen)) return err::kBadArgument;
        return SignHashWithCurrentCard(digest, digestLen, signature, signatureLen, pin);
    });
}

VK_EXPORT int VK_API vkSignMultiData(const unsigned char* data, int dataLen, char* out,
                                     unsigned* outLen, const char* separator, int separatorLen,
                                     const char* pin, int reserved) {
    return Guarded([&] {
        return SignMultiWith(vkSignData, data, dataLen, out, outLen, separator, separatorLen, pin,
                             reserved);
    });
}

VK_EXPORT int VK_API vkSignMultiDataNoHash(const unsigned char* data, int dataLen, char* out,
                                           unsigned* outLen, const char* separator,
                                           int separatorLen, const char* pin, int reserved) {
    return Guarded([&] {
        // The items are raw digests, and the separator must not occur inside one. A match at byte
        // 5 of a digest would cut off a 5-byte item, which vkSignDataNoHash refuses with
        // kBadArgument.
        return SignMultiWith(vkSignDataNoHash, data, dataLen, out, outLen, separator, separatorLen,
                             pin, reserved);
    });
}

// Verification and mutual authentication.

VK_EXPORT int VK_API vkVerifyData(const unsigned char* publicKey, int publicKeyLen,
                                  const unsigned char* data, int dataLen,
                                  const unsigned char* signature, int signatureLen) {
    return Guarded([&] {
        if (AnyNull(publicKey, data, signature) || !IsRsaLength(publicKeyLen) || dataLen <= 0 ||
            !IsRsaLength(signatureLen)) {
            return err::kBadArgument;
        }
        return vk::VerifyData(vk::Client(), publicKey, vk::kRsaBlockLength, data,
                              static_cast<std::uint32_t>(dataLen), signature, vk::kRsaBlockLength);
    });
}

VK_EXPORT int VK_API vkVerifyDataNoHash(const unsigned char* publicKey, int publicKeyLen,
                                        const unsigned char* digest, int digestLen,
                                        const unsigned char* signature, int signatureLen) {
    return Guarded([&] {
        if (AnyNull(publicKey, digest, signature) || !IsRsaLength(publicKeyLen) ||
            !IsSha1Length(digestLen) || !IsRsaLength(signatureLen)) {
            return err::kBadArgument;
        }
        return vk::VerifyHash(vk::Client(), publicKey, vk::kRsaBlockLength, digest, vk::kSha1Length,
                              signature, vk::kRsaBlockLength);
    });
}

VK_EXPORT int VK_API vkVerifyCert(const unsigned char* rootCert, int rootCertLen,
                                  const unsigned char* cert, int certLen, const char* atTime) {
    return Guarded([&] {
        // atTime is left out of the null test and passed on as it is, so CheckCertValidity decides
        // what a missing time means.
        if (AnyNull(rootCert, cert) || rootCertLen <= 0 || certLen <= 0) return err::kBadArgument;
        return vk::VerifyCertificate(vk::Client(), rootCert, rootCertLen, cert, certLen, atTime);
    });
}

VK_EXPORT int VK_API vkVerifyServer(const unsigned char* rootCert, int rootCertLen,
                                    const unsigned char* serverCert, int serverCertLen,
                                    const char* atTime, const unsigned char* data, int dataLen,
                                    const unsigned char* signature, int signatureLen) {
    return Guarded([&] {
        // The signature length only has to be positive here, in contrast to vkVerifyData, which
        // insists on 128.
        if (AnyNull(rootCert, serverCert, data, signature) || rootCertLen <= 0 ||
            serverCertLen <= 0 || dataLen <= 0 || signatureLen <= 0) {
            return err::kBadArgument;
        }
        return vk::VerifyServer(vk::Client(), rootCert, rootCertLen, serverCert, serverCertLen,
                                atTime, data, dataLen, signature, signatureLen);
    });
}

VK_EXPORT int VK_API vkVerifyClient(const unsigned char* data, int dataLen, unsigned char* random,
                                    int* randomLen, unsigned char* signature,
                                    unsigned* signatureLen, char* certId, int* certIdLen,
                                    const char* pin, int pinLen) {
    // Runs four other exports in a fixed order and stops at the first failure. Buffers filled by
    // earlier steps keep their contents then, so the outputs count only when the result is kOk.
    return Guarded([&] {
        if (AnyNull(data, random, signature, certId, pin) || dataLen <= 0 ||
            NoCapacity(randomLen) || NoCapacity(signatureLen) || NoCapacity(certIdLen) ||
            pinLen <= 0) {
            return err::kBadArgument;
        }
        // This step uses pinLen, while vkSignData further down reads the same pin up to its NUL or
        // 8 characters. The caller must therefore supply a NUL-terminated PIN, even though its
        // length is given.
        if (int rc = vkVerifyPassWD(pin, pinLen); rc != err::kOk) return rc;
        // Fills the whole buffer and leaves *randomLen alone, so the capacity given is also the
        // length of the result.
        if (int rc = vkGetRandNum(random, *randomLen); rc != err::kOk) return rc;
        // NoCapacity let a signature buffer of 1 to 127 bytes pass; such a size fails here, after
        // the PIN has been verified.
        if (int rc = vkSignData(data, dataLen, signature, signatureLen, pin); rc != err::kOk) {
            return rc;
        }
        return vkGetCertIDFromCard(certId, certIdLen);
    });
}

// Digital envelopes.

VK_EXPORT int VK_API vkSealEnvelope(const unsigned char* publicKey, const unsigned char* data,
                                    int dataLen, unsigned char* envelope, unsigned* envelopeLen) {
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        // publicKey has no length parameter, so the caller must supply as many bytes as the
        // sealing code reads.
        if (AnyNull(publicKey, data, envelope) || dataLen <= 0 || NoCapacity(envelopeLen)) {
            return err::kBadArgument;
        }
        // Sealing takes only random bytes from the card; the key that protects the envelope is the
        // caller's publicKey.
        return WithCurrentCard([&](CosCard& card) {
            return vk::SealEnvelopeWithCard(vk::Client(), card, publicKey, data, dataLen, envelope,
                                            envelopeLen);
        });
    });
}

VK_EXPORT int VK_API vkOpenEnvelope(const unsigned char* envelope, unsigned envelopeLen, char* data,
                                    unsigned* dataLen) {
    return Guarded([&] {
        if (NoCurrentCard()) return err::kCardNotOpen;
        if (AnyNull(envelope, data) || envelopeLen == 0 || NoCapacity(dataLen)) {
            return err::kBadArgument;
        }
        // Opening needs the private key on the current card, so the envelope must have been sealed
        // for that key.
        return WithCurrentCard([&](CosCard& card) {
            return vk::OpenEnvelopeWithCard(vk::Client(), card, envelope, envelopeLen, data,
                                            dataLen);
        });
    });
}

// PEM coding.

VK_EXPORT int VK_API vkEncodePEM(const unsigned char* data, int dataLen, char* pem,
                                 unsigned* pemLen) {
    // Neither PEM export checks its arguments or needs a card; the codes for null or short buffers
    // are those of EncodePem and DecodePem.
    return Guarded([&] { return vk::EncodePem(data, dataLen, pem, pemLen); });
}

VK_EXPORT int VK_API vkDecodePEM(const char* pem, int pemLen, unsigned char* data,
                                 unsigned* dataLen) {
    return Guarded([&] { return vk::DecodePem(pem, pemLen, data, dataLen); });
}

// Certificate fields.

VK_EXPORT int VK_API vkGetInfoFromCert(const unsigned char* cert, int certLen, int itemId,
                                       char* value, unsigned* valueLen) {
    return Guarded([&] { return CertificateItem(cert, certLen, itemId, value, valueLen); });
}

// Each use defines one export that fixes the item id, so vkGetCertIDFromCert gives the same result
// as vkGetInfoFromCert called with item 1.
#define VK_CERTIFICATE_ITEM_EXPORT(name, item)                                                 \
    VK_EXPORT int VK_API name(const unsigned char* cert, int certLen, char* value,             \
                              unsigned* valueLen) {                                            \
        return Guarded([&] { return CertificateItem(cert, certLen, item, value, valueLen); }); \
    }

VK_CERTIFICATE_ITEM_EXPORT(vkGetCertIDFromCert, VK_CERT_ITEM_NUMBER)
VK_CERTIFICATE_ITEM_EXPORT(vkGetUserNameFromCert, VK_CERT_ITEM_HOLDER_NAME)
VK_CERTIFICATE_ITEM_EXPORT(vkGetEntNameFromCert, VK_CERT_ITEM_ENTERPRISE_NAME)
VK_CERTIFICATE_ITEM_EXPORT(vkGetInsuranceFromCert, VK_CERT_ITEM_INSURANCE_NUMBER)
VK_CERTIFICATE_ITEM_EXPORT(vkGetCertTypeFromCert, VK_CERT_ITEM_ID_TYPE)
VK_CERTIFICATE_ITEM_EXPORT(vkGetCertDealerFromCert, VK_CERT_ITEM_ACCEPTANCE_POINT)
VK_CERTIFICATE_ITEM_EXPORT(vkGetCertNoFromCert, VK_CERT_ITEM_ID_NUMBER)
VK_CERTIFICATE_ITEM_EXPORT(vkGetCardIDFromCert, VK_CERT_ITEM_CARD_NUMBER)
VK_CERTIFICATE_ITEM_EXPORT(vkGetEntModeFromCert, VK_CERT_ITEM_ENTERPRISE_CODE)
VK_CERTIFICATE_ITEM_EXPORT(vkGetEntTypeFromCert, VK_CERT_ITEM_ENTERPRISE_TYPE)

VK_EXPORT int VK_API vkGetUserInfoFromCert(const unsigned char* cert, int certLen, char* info,
                                           unsigned* infoLen, const char* separator,
                                           unsigned separatorLen) {
    return Guarded([&] {
        // The separator comes with a length, so it may contain any bytes. Zero is refused because
        // UserInfoText puts its closing NUL in the room of the last separator.
        if (AnyNull(info, separator) || NoCapacity(infoLen) || separatorLen == 0) {
            return err::kBadArgument;
        }
        if (UsesCardCertificate(cert, certLen) && NoCurrentCard()) return err::kCardNotOpen;
        return vk::UserInfoText(Api(), vk::Client(), cert, certLen, info, infoLen, separator,
                                separatorLen);
    });
}

VK_EXPORT int VK_API vkGetPubKeyFromCert(const unsigned char* cert, unsigned char* publicKey,
                                         unsigned* publicKeyLen) {
    return Guarded([&] {
        if (AnyNull(cert, publicKey) || NoCapacity(publicKeyLen)) return err::kBadArgument;
        std::uint32_t length = *publicKeyLen;
        // cert is passed without a length, so its extent must be evident from its own encoding.
        // The local length keeps *publicKeyLen unchanged if the call fails.
        if (int rc = vk::Client().PublicKey(cert, publicKey, &length); rc != err::kOk) return rc;
        *publicKeyLen = length;
        return err::kOk;
    });
}

// Messages.

// Formatting a message allocates nothing and cannot throw.
VK_EXPORT const char* VK_API vkGetErrMsg(int errcode) {
    // The text is formatted in a buffer owned by the API context, not by the caller. Copy it if it
    // is needed after another call, and do not free it.
    return vk::FormatErrorMessage(errcode, Api().MessageBuffer());
}
