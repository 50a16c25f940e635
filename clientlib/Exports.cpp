// SPDX-License-Identifier: Apache-2.0
// The exported functions of the card client library. Each checks its
// arguments and hands the work to the software parts or to the card
// sessions; docs/card-client-library.md describes builds, ports and results.
//
// Compiled once per build: CPUCARD_CLIENT_READER_TYPE chooses the readers
// (VK_READER_SERIAL reader drivers, VK_READER_PCSC PC/SC), and in the builds 1 the generated header
// gives every entry point the suffix 1 before the public header declares it.
#if defined(CPUCARD_CLIENT_SUFFIXED)
#include "cpucard_client_suffix1.h"
#endif

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CallerBuffer.h"
#include "CardSessions.h"
#include "CdeaCipher.h"
#include "CertificateCheck.h"
#include "CertificateItems.h"
#include "DerCertificate.h"
#include "PemBlock.h"
#include "ResultCodes.h"
#include "RsaPublicKey.h"
#include "card/CosCard.h"
#include "card/PinBuffer.h"
#include "common/ErrorCodes.h"
#include "cpucard_client.h"
#include "platform/ExportGuard.h"
#include "platform/ExportVisibility.h"
#include "platform/TextCodePage.h"
#include "vkVeskaApp.h"  // the reader type of the build

// C linkage keeps the names unmangled, so that C programs and dynamic loaders find the functions
// by their plain names.
#define CPUCARD_EXPORT extern "C" VESKA_EXPORT_VISIBILITY

namespace {

using client::kBadArgument;
using client::kBufferTooSmall;
using client::kOk;
using vk::CosCard;
using vk::kRsaBlockLength;
using vk::kSha1Length;

constexpr int kMaxRandomLength = 4096;
constexpr std::size_t kCertIdCapacity = 256;

// Every export runs its body under this guard.
constexpr platform::GuardCodes kGuardCodes{vk::err::kAllocFailed, vk::err::kSystemFault};

template <typename Body>
int Guarded(Body&& body) noexcept {
    return platform::RunGuarded(kGuardCodes, body);
}

// One session object serves the whole library, so a handle opened by one export is found by the
// others. It is constructed at the first call that needs it, once even if several threads arrive
// together; the software functions never come here and so work without it.
client::CardSessions& Sessions() {
    static client::CardSessions sessions(CPUCARD_CLIENT_READER_TYPE);
    return sessions;
}

// Runs a card operation on the card open under handle.
template <typename Operation>
int WithCard(int handle, Operation operation) {
    // The exports check their other arguments before they come here, so a call with both a bad
    // argument and an unknown handle reports the bad argument.
    CosCard* card = Sessions().Find(handle);
    return card != nullptr ? operation(*card) : client::kNoSuchHandle;
}

// The card commands carry PINs of exactly 8 characters.
bool IsCardPin(const char* pin) {
    // strnlen stops after 9 characters, one more than a PIN has: that is enough to tell 8 from
    // longer, and a text without a terminator is not read any further.
    return pin != nullptr && strnlen(pin, vk::PinBuffer::kLength + 1) == vk::PinBuffer::kLength;
}

// Input bytes that may be empty: null only without any.
bool IsInput(const void* data, int length) {
    // A null pointer with length 0 is an empty message, which has a SHA-1 digest like any other.
    return length >= 0 && (data != nullptr || length == 0);
}

const std::uint8_t* Bytes(const char* text) { return reinterpret_cast<const std::uint8_t*>(text); }

int SignDigest(int handle, const std::uint8_t* digest, unsigned char* signature, int* len,
               const char* pin) {
    if (signature == nullptr || !client::HasRoom(len) || !IsCardPin(pin)) return kBadArgument;
    if (std::cmp_less(*len, kRsaBlockLength)) return kBufferTooSmall;
    const vk::PinBuffer pinBytes(pin);
    return WithCard(handle, [&](CosCard& card) {
        auto length = static_cast<std::uint32_t>(*len);
        const int rc = card.SignHash(digest, kSha1Length, signature, &length, pinBytes.Bytes());
        if (rc == vk::err::kOk) *len = static_cast<int>(length);
        return rc;
    });
}

int VerifyDigest(const unsigned char* key, int keyLength, const std::uint8_t* digest,
                 const unsigned char* signature, int signatureLength) {
    // A signature of the wrong length is a bad argument here and not a signature that fails to
    // verify.
    if (key == nullptr || signature == nullptr || keyLength != kRsaBlockLength ||
        signatureLength != kRsaBlockLength) {
        return kBadArgument;
    }
    return client::VerifyDigestSignature(key, digest, signature);
}

// *len is 0 after any failure, so a caller that reads only the length sees
// no output.
int Cdea(client::CdeaDirection direction, const unsigned char* key, const unsigned char* input,
         int inputLength, unsigned char* output, int* len) {
    if (len == nullptr) return kBadArgument;
    // *len carries the capacity in and the size out, so it has to be saved before it is cleared.
    const int capacity = *len;
    *len = 0;
    // Nothing is padded: the input must be one or more whole blocks, and an empty input is refused
    // too.
    if (inputLength <= 0 || inputLength % static_cast<int>(client::kCdeaBlockLength) != 0) {
        return kBadArgument;
    }
    // The output is exactly as long as the input, so three blocks need room for three. *len is
    // already 0 at this point and does not report the size needed.
    if (capacity < inputLength) return kBufferTooSmall;
    const int rc =
        client::CdeaTransform(direction, key, input, static_cast<std::size_t>(inputLength), output);
    if (rc == kOk) *len = inputLength;
    return rc;
}

}  // namespace

// Card functions.

CPUCARD_EXPORT int CPUCARD_API CpuCard_InitEnv(int port, int* handle) {
    // Comes before the other functions that take a card handle: they look their handle up among
    // the sessions and return kNoSuchHandle for one that is not there.
    return Guarded([&] { return Sessions().Open(port, handle); });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_ClearEnv(int* handle) {
    return Guarded([&] {
        if (handle == nullptr) return kBadArgument;
        const int rc = Sessions().Close(*handle);
        // The variable is reset only once the session is closed. After a failed close it keeps the
        // handle, so the call can be repeated with it.
        if (rc == kOk) *handle = -1;
        return rc;
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_GetRanum(int handle, unsigned char* bytes, int* len) {
    return Guarded([&] {
        // *len is the number of random bytes wanted and is not changed. It is compared with the
        // limit only after HasRoom has accepted the pointer.
        if (bytes == nullptr || !client::HasRoom(len) || *len > kMaxRandomLength)
            return kBadArgument;
        return WithCard(handle, [&](CosCard& card) {
            return card.GetRandom(bytes, static_cast<std::uint32_t>(*len));
        });
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_Double_VerifyPin(int handle, int pinKind, const char* pin,
                                                        int pinLength) {
    return Guarded([&] {
        // The PIN goes on with its length, so it needs no terminator and may have a length other
        // than 8, unlike in the functions that use IsCardPin.
        if (pinKind != CPUCARD_PIN_USER || pin == nullptr || pinLength <= 0) return kBadArgument;
        return WithCard(handle, [&](CosCard& card) {
            const int rc = card.VerifyPin(Bytes(pin), pinLength);
            // Only the code for a locked PIN is translated into the public header's value; other
            // results of the card layer reach the caller unchanged.
            return rc == vk::err::kPinLocked ? CPUCARD_PIN_LOCKED : rc;
        });
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_Double_ChangeUsePin(int handle, const char* oldPin,
                                                           const char* newPin) {
    return Guarded([&] {
        // Both PINs are checked before the card is involved: a new PIN of 6 characters is refused
        // here, and the old one is not presented to the card.
        if (!IsCardPin(oldPin) || !IsCardPin(newPin)) return kBadArgument;
        const vk::PinBuffer oldBytes(oldPin);
        const vk::PinBuffer newBytes(newPin);
        return WithCard(handle, [&](CosCard& card) {
            return card.ChangePin(oldBytes.Bytes(), newBytes.Bytes());
        });
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_Double_SignProc(int handle, int algorithm,
                                                       const unsigned char* data, int length,
                                                       unsigned char* signature, int* len,
                                                       const char* pin) {
    return Guarded([&] {
        if (algorithm != CPUCARD_ALG_SHA1_RSA_SIGN || !IsInput(data, length)) return kBadArgument;
        client::Sha1Digest digest{};
        // The hash is computed in software and only the digest goes to the card. The cast is sound
        // because IsInput has refused negative lengths, which would become huge sizes.
        if (int rc = client::Sha1(data, static_cast<std::size_t>(length), &digest); rc != kOk)
            return rc;
        // The signature buffer, its length and the PIN are checked in there, so mistakes in them
        // are reported after the data has been hashed.
        return SignDigest(handle, digest.data(), signature, len, pin);
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_Sign_NoHash(int handle, const unsigned char* digest,
                                                   int digestLength, unsigned char* signature,
                                                   int* len, const char* pin) {
    return Guarded([&] {
        if (digest == nullptr || digestLength != kSha1Length) return kBadArgument;
        return SignDigest(handle, digest, signature, len, pin);
    });
}

// The verifying functions work in software with the key they are given; the
// handle is not used.
CPUCARD_EXPORT int CPUCARD_API CpuCard_Double_VerifyProc(int /*handle*/, int algorithm,
                                                         const unsigned char* key, int keyLength,
                                                         const unsigned char* data, int dataLength,
                                                         const unsigned char* signature,
                                                         int signatureLength) {
    return Guarded([&] {
        if (algorithm != CPUCARD_ALG_SHA1_RSA_VERIFY || !IsInput(data, dataLength))
            return kBadArgument;
        client::Sha1Digest digest{};
        if (int rc = client::Sha1(data, static_cast<std::size_t>(dataLength), &digest); rc != kOk) {
            return rc;
        }
        // Joins the path of CpuCard_Verify_NoHash, so a message and its SHA-1 digest get the same
        // verdict.
        return VerifyDigest(key, keyLength, digest.data(), signature, signatureLength);
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_Verify_NoHash(int /*handle*/, const unsigned char* key,
                                                     int keyLength, const unsigned char* digest,
                                                     int digestLength,
                                                     const unsigned char* signature,
                                                     int signatureLength) {
    return Guarded([&] {
        if (digest == nullptr || digestLength != kSha1Length) return kBadArgument;
        return VerifyDigest(key, keyLength, digest, signature, signatureLength);
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_GetCardInfo(int handle, char* text, int* len) {
    return Guarded([&] {
        if (text == nullptr || !client::HasRoom(len)) return kBadArgument;
        return WithCard(handle, [&](CosCard& card) {
            // The id is read into a local buffer of fixed size, so the card layer does not depend
            // on the caller's room; CopyTextOut deals with that afterwards.
            std::uint8_t certId[kCertIdCapacity] = {};
            std::uint32_t length = sizeof certId;
            if (int rc = card.ReadCertId(certId, &length); rc != vk::err::kOk) return rc;
            // The text is bounded by the length the card layer reports and not by a zero byte.
            return client::CopyTextOut(
                std::string_view(reinterpret_cast<const char*>(certId), length), text, len);
        });
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_GetSignCert(int handle, unsigned char* bytes, int* len) {
    return Guarded([&] {
        if (bytes == nullptr || !client::HasRoom(len)) return kBadArgument;
        return WithCard(handle, [&](CosCard& card) {
            // Here the card layer writes straight into the caller's buffer, with *len as its
            // capacity. *len becomes the certificate's size on success and stays as it was
            // otherwise.
            auto length = static_cast<std::uint32_t>(*len);
            const int rc = card.ReadSigningCert(bytes, &length);
            if (rc == vk::err::kOk) *len = static_cast<int>(length);
            return rc;
        });
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_rsaPubkeyEncrypt(int /*handle*/, const unsigned char* key,
                                                        int keyLength, const unsigned char* data,
                                                        int dataLength, unsigned char* out,
                                                        int* len) {
    return Guarded([&] {
        if (key == nullptr || keyLength != kRsaBlockLength || data == nullptr || dataLength <= 0 ||
            out == nullptr || len == nullptr) {
            return kBadArgument;
        }
        if (std::cmp_less(*len, kRsaBlockLength)) return kBufferTooSmall;
        const int rc = client::EncryptForKey(key, data, static_cast<std::size_t>(dataLength), out);
        if (rc == kOk) *len = kRsaBlockLength;
        return rc;
    });
}

CPUCARD_EXPORT int CPUCARD_API CpuCard_rsaPrikeyDecrypt(int handle, const unsigned char* data,
                                                        int dataLength, unsigned char* out,
                                                        int* len) {
    return Guarded([&] {
        if (data == nullptr || dataLength != kRsaBlockLength || out == nullptr ||
            !client::HasRoom(len)) {
            return kBadArgument;
        }
        return WithCard(handle, [&](CosCard& card) {
            auto length = static_cast<std::uint32_t>(*len);
            const int rc = card.PrivateKeyDecrypt(data, kRsaBlockLength, out, &length);
            if (rc == vk::err::kOk) *len = static_cast<int>(length);
            return rc;
        });
    });
}

// Software only: the handle is not used.
CPUCARD_EXPORT int CPUCARD_API GetCertVerified(int /*handle*/, int length,
                                               const unsigned char* cert, const char* text) {
    return Guarded([&] {
        // Answers with a certificate status instead of kBadArgument, so the caller can read this
        // result from the same list as those of CheckCertificate.
        if (cert == nullptr || length <= 0) return client::kCertUnreadable;
        // text is the time to check at. It is not tested for null here, because null asks for the
        // current time.
        return client::CheckCertificate(cert, static_cast<std::size_t>(length), text);
    });
}

// Software functions.

CPUCARD_EXPORT int CPUCARD_API GetCertInfo(int certLength, const unsigned char* cert, int itemId,
                                           int* /*aux*/, int* len, char* value) {
    return Guarded([&] {
        if (cert == nullptr || certLength <= 0 || value == nullptr || !client::HasRoom(len)) {
            return kBadArgument;
        }
        // Owns the parsed certificate until the body ends, on the error returns as well;
        // ReadCertificateItem only borrows it.
        const client::X509Ptr certificate =
            client::ParseCertificate(cert, static_cast<std::size_t>(certLength));
        if (certificate == nullptr) return client::kBadCertificate;
        std::string utf8;
        if (int rc = client::ReadCertificateItem(certificate.get(), itemId, &utf8); rc != kOk) {
            return rc;
        }
        std::string gbk;
        // The room in value is judged after the conversion, because the length changes: two
        // Chinese characters take 6 bytes in UTF-8 but 4 in GBK. If the conversion fails, value
        // and *len have not been touched yet.
        if (!platform::Utf8ToGbk(utf8, &gbk)) return client::kNoGbkForm;
        return client::CopyTextOut(gbk, value, len);
    });
}

CPUCARD_EXPORT int CPUCARD_API GetUsrPubKey(const unsigned char* cert, unsigned char* key,
                                            int* len) {
    return Guarded([&] {
        if (cert == nullptr || key == nullptr || len == nullptr) return kBadArgument;
        if (std::cmp_less(*len, kRsaBlockLength)) return kBufferTooSmall;
        const std::size_t size = client::CertificateSizeFromHeader(cert);
        const client::X509Ptr certificate = client::ParseCertificate(cert, size);
        if (certificate == nullptr) return client::kBadCertificate;
        const int rc = client::CertificateModulus(certificate.get(), key);
        if (rc == kOk) *len = kRsaBlockLength;
        return rc;
    });
}

CPUCARD_EXPORT int CPUCARD_API EncodePEMBlock(const unsigned char* bytes, int length, char* text,
                                              int* len) {
    return Guarded([&] {
        if (bytes == nullptr || length <= 0 || text == nullptr || !client::HasRoom(len)) {
            return kBadArgument;
        }
        // Encoded into a string first, so that the final length is known before anything is
        // written to the caller's buffer.
        std::string pem;
        if (int rc = client::EncodePem(bytes, static_cast<std::size_t>(length), &pem); rc != kOk) {
            return rc;
        }
        return client::CopyTextOut(pem, text, len);
    });
}

CPUCARD_EXPORT int CPUCARD_API DecodePEMBlock(const char* text, int length, unsigned char* bytes,
                                              int* len) {
    return Guarded([&] {
        if (text == nullptr || length <= 0 || bytes == nullptr || !client::HasRoom(len)) {
            return kBadArgument;
        }
        std::vector<std::uint8_t> decoded;
        // The view ends after length characters, so the text needs no terminator.
        if (int rc = client::DecodePem(std::string_view(text, static_cast<std::size_t>(length)),
                                       &decoded);
            rc != kOk) {
            return rc;
        }
        // Decoded data may contain zero bytes, so it is copied by count and not as text.
        return client::CopyBytesOut(decoded.data(), decoded.size(), bytes, len);
    });
}

CPUCARD_EXPORT int CPUCARD_API SoftWare_RSA_Publickey_Encrypt(unsigned char* block,
                                                              const unsigned char* exponent,
                                                              int exponentLength,
                                                              const unsigned char* modulus,
                                                              int modulusLength, int blockLength) {
    return Guarded([&] {
        if (block == nullptr || exponent == nullptr || modulus == nullptr || exponentLength <= 0 ||
            modulusLength != kRsaBlockLength || blockLength != kRsaBlockLength) {
            return kBadArgument;
        }
        const int rc = client::RawPublicOperation(
            block, exponent, static_cast<std::size_t>(exponentLength), modulus);
        return rc == kOk ? static_cast<int>(kRsaBlockLength) : rc;
    });
}

CPUCARD_EXPORT int CPUCARD_API SoftWare_CDEA_Encrypt(const unsigned char* key,
                                                     const unsigned char* input, int inputLength,
                                                     unsigned char* output, int* len) {
    return Guarded([&] {
        // Passes *len on as the capacity of output; Cdea sets it to the input length on success
        // and to 0 on failure.
        return Cdea(client::CdeaDirection::kEncrypt, key, input, inputLength, output, len);
    });
}

CPUCARD_EXPORT int CPUCARD_API SoftWare_CDEA_Decrypt(const unsigned char* key,
                                                     const unsigned char* input, int inputLength,
                                                     unsigned char* output, int* len) {
    return Guarded([&] {
        // No padding is removed: the output has the input's length, and a caller that padded the
        // data before encrypting has to strip it.
        return Cdea(client::CdeaDirection::kDecrypt, key, input, inputLength, output, len);
    });
}

// Exported by the builds 1 only (their version script lists it).
CPUCARD_EXPORT int CPUCARD_API CpuCard_IdentifyCard1(int port) {
    // Takes a port, so the caller passes no handle from CpuCard_InitEnv.
    return Guarded([&] { return Sessions().Identify(port); });
}
