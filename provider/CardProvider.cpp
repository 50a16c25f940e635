// SPDX-License-Identifier: Apache-2.0
// The provider's operations over the card access library's exports. Every
// failure of that library stops the operation with its code unchanged.
#include <climits>
#include <cstring>
#include <memory>
#include <string_view>

#include "platform/ExportGuard.h"
#include "platform/SecureWipe.h"
#include "provider/Provider.h"
#include "provider/UnitRecord.h"
#include "vkVeskaApp.h"

namespace tkv {

namespace {

// Checks the caller's arguments, turns PEM text and certificate files into bytes, calls the card
// access library and hands its results back as text or codes. Two pieces of state link the calls:
// InitCard sets cardOpened_, VerifyPassword keeps the accepted PIN in storedPin_, and a successful
// CloseCard clears both. SignData needs the PIN, ClientSignData the PIN and the open card,
// ClientVerify the open card alone, while VerifySignData and the envelope methods test neither.
// GetICCode goes through GetUnitInfo, which asks the card first and falls back to a certificate.
constexpr std::size_t kPinLength = 8;
constexpr std::size_t kWorkSize = 512;
constexpr int kClientRandomSize = 10;
// Ten bytes make 16 Base64 characters (four for each started group of three), which fit in 20.
constexpr unsigned kClientRandomPemCapacity = 20;
// Counted from 1, as GetUnitInfo refuses index 0.
constexpr unsigned kIcCodeIndex = 6;

bool IsEmpty(const char* text) { return text == nullptr || text[0] == '\0'; }

// The scan stops after nine bytes, which is enough to tell a longer text from a PIN: "1234567"
// gives 7, "123456789" gives 9, and both are refused.
bool IsPin(const char* pin) { return pin != nullptr && strnlen(pin, kPinLength + 1) == kPinLength; }

// The length of a text as the card access library's int lengths take it;
// -1 when it is longer than they can carry.
int TextLength(const char* text, std::size_t length) {
    return length > static_cast<std::size_t>(INT_MAX) || text == nullptr ? -1
                                                                         : static_cast<int>(length);
}
// A null text gives -1 here before strlen could read it, so callers need only test for a negative
// length.
int TextLength(const char* text) {
    return text == nullptr ? -1 : TextLength(text, std::strlen(text));
}

const unsigned char* Bytes(const char* text) {
    return reinterpret_cast<const unsigned char*>(text);
}

// A PEM text decoded into a 512-byte buffer.
struct Decoded {
    unsigned char bytes[kWorkSize] = {};
    // Goes into vkDecodePEM as the capacity and comes out as the number of bytes decoded, so each
    // decoding needs a fresh Decoded.
    unsigned length = kWorkSize;
};

// A null or overlong text ends in kBadArgument before the library is called. An empty text has
// length 0 and is passed on, so callers that must refuse it test for that themselves.
int DecodePem(const char* pem, Decoded* decoded) {
    const int length = TextLength(pem);
    if (length < 0) return kBadArgument;
    return vkDecodePEM(pem, length, decoded->bytes, &decoded->length);
}

// Tries the card, then the certificate. The record must have at least kWorkSize bytes, since the
// fallback clears that many and offers them all as capacity.
int ReadUnitRecord(char* record, int* recordLength) {
    const int fromCard = vkGetCardInfoFromCard(record, recordLength);
    if (fromCard == 0) return 0;
    // Clears what a failed card read may have left, so the two sources cannot mix in one record.
    std::memset(record, 0, kWorkSize);
    // A fresh capacity, because the card call had *recordLength by pointer and may have changed
    // it.
    unsigned certLength = kWorkSize;
    const int fromCert = vkGetUserInfoFromCert(nullptr, 0, record, &certLength,
                                               kFieldSeparator.data(), kFieldSeparator.size());
    *recordLength = static_cast<int>(certLength);
    // When both sources fail, the caller sees the certificate's code and the card's is dropped.
    return fromCert;
}

}  // namespace

// True only for exactly eight characters followed by a zero. A wiped array measures 0, so no
// separate flag is needed.
bool CardProvider::HasStoredPin() const {
    return strnlen(storedPin_.data(), storedPin_.size()) == kPinLength;
}

int CardProvider::InitCard() {
    const int result = vkOpenCpuCardEx();
    // A failed open leaves the flag as it was.
    if (result == 0) cardOpened_ = true;
    return result;
}

int CardProvider::CloseCard() {
    const int result = vkCloseCpuCard();
    // If the library could not close the card, the PIN and the flag stay, so the state still
    // matches an open card.
    if (result != 0) return result;
    storedPin_.Wipe();
    cardOpened_ = false;
    return kOk;
}

int CardProvider::VerifyPassword(const char* pin) {
    // A PIN of the wrong length is turned away here and never reaches the card.
    if (!IsPin(pin)) return kPinLengthWrong;
    const int result = vkVerifyPassWD(pin, static_cast<int>(kPinLength));
    if (result != 0) return result;
    // The copy below writes eight characters and no terminator. The wipe supplies the zero after
    // them that HasStoredPin and the library's text argument rely on, and it happens only once the
    // card has accepted the PIN.
    storedPin_.Wipe();
    std::memcpy(storedPin_.data(), pin, kPinLength);
    return kOk;
}

int CardProvider::ChangePwd(const char* oldPin, const char* newPin) {
    if (!IsPin(oldPin) || !IsPin(newPin)) return kPinLengthWrong;
    return vkChangePassWD(oldPin, newPin);
}

int CardProvider::SignData(const char* data, char* signatureText, unsigned* signatureTextLength) {
    if (data == nullptr || signatureText == nullptr || signatureTextLength == nullptr ||
        *signatureTextLength == 0) {
        return kBadArgument;
    }
    // The PIN comes from an earlier VerifyPassword; without it the library is not called.
    if (!HasStoredPin()) return kPinNotVerified;
    const int dataLength = TextLength(data);
    if (dataLength < 0) return kBadArgument;
    unsigned char raw[kWorkSize] = {};
    unsigned rawLength = kWorkSize;
    const int result = vkSignData(Bytes(data), dataLength, raw, &rawLength, storedPin_.data());
    if (result != 0) return result;
    return encoder_->EncodeOnce(signatureText, signatureTextLength, raw, rawLength);
}

int CardProvider::VerifySignData(const char* data, const char* signaturePem) {
    if (IsEmpty(data) || IsEmpty(signaturePem)) return kBadArgument;
    // An empty configured name is reported as a bad argument here, before ReadCertFile would
    // answer kCertificateNotOpened.
    if (certPaths_->verify.empty()) return kBadArgument;
    const int dataLength = TextLength(data);
    if (dataLength < 0) return kBadArgument;
    // Each certificate is read once: the key comes from the very bytes that
    // the root was checked against.
    CertificateBytes verify;
    CertificateBytes root;
    int result = ReadCertFile(certPaths_->verify, &verify);
    if (result == 0) result = ReadCertFile(certPaths_->root, &root);
    // Each step runs only while result is 0, so the first failure is the one returned.
    if (result == 0) {
        result = vkVerifyCert(root.bytes.data(), root.length, verify.bytes.data(), verify.length,
                              nullptr);
    }
    if (result != 0) return result;
    unsigned char publicKey[kWorkSize] = {};
    unsigned publicKeyLength = kWorkSize;
    // Reached only after the certificate passed the check against the root; taking the key earlier
    // would let an unchecked certificate vouch for the signature.
    result = vkGetPubKeyFromCert(verify.bytes.data(), publicKey, &publicKeyLength);
    Decoded signature;
    if (result == 0) result = DecodePem(signaturePem, &signature);
    if (result != 0) return result;
    return vkVerifyData(publicKey, static_cast<int>(publicKeyLength), Bytes(data), dataLength,
                        signature.bytes, static_cast<int>(signature.length));
}

int CardProvider::ClientSignData(const char* serverRandomPem, char* signatureText,
                                 unsigned* signatureTextLength, char* clientRandomPem) {
    if (serverRandomPem == nullptr || signatureText == nullptr || signatureTextLength == nullptr ||
        clientRandomPem == nullptr || *signatureTextLength == 0) {
        return kBadArgument;
    }
    if (serverRandomPem[0] == '\0') return kBadArgument;
    // The state is tested before any decoding, so a caller who skipped a step gets that code even
    // if the PEM text is also bad.
    if (!cardOpened_) return kCardNotOpened;
    // Whatever else is stored (zeros after an open without a verification)
    // would cost the holder a try at the card.
    if (!HasStoredPin()) return kPinNotVerified;
    Decoded serverRandom;
    int result = DecodePem(serverRandomPem, &serverRandom);
    if (result != 0) return result;
    unsigned char clientRandom[kClientRandomSize] = {};
    int clientRandomLength = kClientRandomSize;
    // The extra byte holds the terminator when the library fills all 512 bytes.
    unsigned char raw[kWorkSize + 1] = {};
    unsigned rawLength = kWorkSize;
    char certId[kWorkSize] = {};
    int certIdLength = static_cast<int>(kWorkSize);
    result = vkVerifyClient(serverRandom.bytes, static_cast<int>(serverRandom.length), clientRandom,
                            &clientRandomLength, raw, &rawLength, certId, &certIdLength,
                            storedPin_.data(), static_cast<int>(kPinLength));
    if (result != 0) return result;
    // A length of 128 puts the zero at raw[128]; 512 or more puts it at raw[512], the last
    // element.
    raw[rawLength < kWorkSize ? rawLength : kWorkSize] = 0;
    unsigned pemLength = kClientRandomPemCapacity;
    result = vkEncodePEM(clientRandom, clientRandomLength, clientRandomPem, &pemLength);
    if (result != 0) return result;
    // No size comes with clientRandomPem, so the caller must provide room for the text and this
    // zero: 21 bytes cover the full capacity offered above.
    clientRandomPem[pemLength] = '\0';
    // Runs last, so clientRandomPem is already filled if this encoding fails.
    return encoder_->Encode(signatureText, signatureTextLength, raw, rawLength);
}

int CardProvider::ClientVerify(const char* signedDataPem, const char* serverSignaturePem,
                               const char* serverCertFile) {
    if (IsEmpty(signedDataPem) || IsEmpty(serverSignaturePem)) return kBadArgument;
    if (!cardOpened_) return kCardNotOpened;
    // A name that does not fit the 512-byte name buffer is refused, not cut.
    if (serverCertFile != nullptr && strnlen(serverCertFile, kNameSize) == kNameSize) {
        return kBadArgument;
    }
    // A null or empty name selects the configured server certificate.
    const std::string serverName = IsEmpty(serverCertFile) ? certPaths_->server : serverCertFile;
    CertificateBytes server;
    CertificateBytes root;
    int result = ReadCertFile(serverName, &server);
    if (result == 0) result = ReadCertFile(certPaths_->root, &root);
    Decoded signedData;
    Decoded signature;
    if (result == 0) result = DecodePem(signedDataPem, &signedData);
    if (result == 0) result = DecodePem(serverSignaturePem, &signature);
    if (result != 0) return result;
    return vkVerifyServer(root.bytes.data(), root.length, server.bytes.data(), server.length,
                          nullptr, signedData.bytes, static_cast<int>(signedData.length),
                          signature.bytes, static_cast<int>(signature.length));
}

int CardProvider::SealEnvelope(const char* data, std::size_t dataLength, char* envelopePem,
                               unsigned* envelopePemLength) {
    if (data == nullptr || envelopePem == nullptr || envelopePemLength == nullptr ||
        dataLength == 0 || *envelopePemLength == 0) {
        return kBadArgument;
    }
    const int length = TextLength(data, dataLength);
    // The second test keeps dataLength + 200 below from wrapping round in an unsigned.
    if (length < 0 || dataLength > UINT_MAX - 200) return kBadArgument;
    CertificateBytes env;
    int result = ReadCertFile(certPaths_->env, &env);
    unsigned char publicKey[kWorkSize] = {};
    unsigned publicKeyLength = kWorkSize;
    if (result == 0) result = vkGetPubKeyFromCert(env.bytes.data(), publicKey, &publicKeyLength);
    if (result != 0) return result;
    return platform::AllocationFailureAs(kAllocationTooSmall, [&] {
        // Working buffers that the calls fill are not cleared first: they hold
        // no secret and clearing a megabyte costs as much as enciphering it.
        unsigned envelopeLength = static_cast<unsigned>(dataLength + 200);
        // The envelope gets 200 bytes more than the data: 1000 bytes of data give a buffer of
        // 1200.
        const auto envelope = std::make_unique_for_overwrite<unsigned char[]>(envelopeLength);
        const int sealed =
            vkSealEnvelope(publicKey, Bytes(data), length, envelope.get(), &envelopeLength);
        if (sealed != 0) return sealed;
        // The PEM text goes straight into the caller's buffer once it is known
        // to fit there with its terminator: no second copy of the envelope.
        const std::size_t pemLength = EncodedLength(envelopeLength);
        // Equality is refused because the terminator needs a byte too: a text of 400 characters
        // needs a capacity of 401.
        if (pemLength >= *envelopePemLength) return kAllocationTooSmall;
        // A copy of the capacity, so the caller's length changes only on success; it then counts
        // the characters without the terminator.
        unsigned written = *envelopePemLength;
        const int encoded =
            vkEncodePEM(envelope.get(), static_cast<int>(envelopeLength), envelopePem, &written);
        if (encoded != 0) return encoded;
        envelopePem[written] = '\0';
        *envelopePemLength = written;
        return kOk;
    });
}

int CardProvider::OpenEnvelope(const char* envelopePem, std::size_t envelopeTextLength,
                               char* plainData, unsigned* plainDataLength) {
    if (envelopePem == nullptr || plainData == nullptr || plainDataLength == nullptr ||
        envelopeTextLength == 0 || *plainDataLength == 0) {
        return kBadArgument;
    }
    const int length = TextLength(envelopePem, envelopeTextLength);
    if (length < 0) return kBadArgument;
    return platform::AllocationFailureAs(kAllocationTooSmall, [&] {
        // Four characters of PEM carry three bytes, and 100 are added: 1000 characters give 850.
        // Dividing first keeps the product in range even where size_t has 32 bits.
        unsigned envelopeLength = static_cast<unsigned>(envelopeTextLength / 4 * 3 + 100);
        const auto envelope = std::make_unique_for_overwrite<unsigned char[]>(envelopeLength);
        const int decoded = vkDecodePEM(envelopePem, length, envelope.get(), &envelopeLength);
        if (decoded != 0) return decoded;
        // Saved before the call, which gets plainDataLength by pointer and may change it; the wipe
        // must cover the whole buffer.
        const unsigned capacity = *plainDataLength;
        const int opened =
            vkOpenEnvelope(envelope.get(), envelopeLength, plainData, plainDataLength);
        // A failed opening may have deciphered into the caller's buffer.
        if (opened != 0) platform::SecureWipe(plainData, capacity);
        return opened;
    });
}

int CardProvider::GetUnitInfo(unsigned index, char* value, int valueSize) {
    if (value == nullptr || valueSize <= 0 || index == 0 || index > kLastUnitIndex) {
        return kBadArgument;
    }
    char record[kWorkSize + 1] = {};
    int recordLength = static_cast<int>(kWorkSize);
    const int result = ReadUnitRecord(record, &recordLength);
    if (result != 0) return result;
    // A negative length counts as 0. The view below then ends at the first zero byte, the reported
    // length or 512, whichever comes first.
    const std::size_t usable = recordLength < 0 ? 0 : static_cast<std::size_t>(recordLength);
    const std::string_view whole(record, strnlen(record, usable < kWorkSize ? usable : kWorkSize));
    std::string_view field;
    // A record without the wanted field, or a field the caller's buffer cannot
    // hold with its terminator: a code, and value is not touched.
    if (!FindUnitField(whole, index, &field)) return kBadArgument;
    // With valueSize 13 a field of 12 characters fits and one of 13 is refused.
    if (field.size() > static_cast<std::size_t>(valueSize) - 1) return kAllocationTooSmall;
    // Clears the whole buffer, which also terminates the field, so valueSize must not exceed the
    // memory behind value.
    std::memset(value, 0, static_cast<std::size_t>(valueSize));
    std::memcpy(value, field.data(), field.size());
    return kOk;
}

int CardProvider::GetICCode(char* icCode, int icCodeSize) {
    if (icCode == nullptr || icCodeSize <= 0) return kBadArgument;
    return GetUnitInfo(kIcCodeIndex, icCode, icCodeSize);
}

int CardProvider::GetKeyStateEX(int*) { return kNotSupported; }

// Provider codes are looked up first and the rest go to the library: 54060 gets its text here,
// 51050 from vkGetErrMsg. A null message becomes an empty text.
int CardProvider::GetErrMsg(int code, char* text) {
    if (text == nullptr) return kBadArgument;
    if (CopyProviderText(code, text)) return kOk;
    const char* message = vkGetErrMsg(code);
    std::strcpy(text, message != nullptr ? message : "");
    return kOk;
}

}  // namespace tkv
