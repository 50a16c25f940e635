// SPDX-License-Identifier: Apache-2.0
// The card operations of the secure module: open and close, PIN, certificate
// ID, holder fields, signing certificate, public key, segment signing and the
// last message.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "CertificateWalk.h"
#include "ClientBinding.h"
#include "ClientCalls.h"
#include "ExportDefinition.h"
#include "MirexSecure.h"
#include "ModuleState.h"
#include "ResultCodes.h"
#include "Segments.h"

namespace mirex {
namespace {

struct HolderField {
    int index;
    const char* failure;  // UTF-8
};
// The fields of GetCardUserInfo, in the order they are joined.
constexpr HolderField kHolderFields[] = {
    {CPUCARD_ITEM_NUMBER, "从证书中取证书号失败"},
    {CPUCARD_ITEM_HOLDER_NAME, "从证书中获得申请者名称失败"},
    {CPUCARD_ITEM_ID_TYPE, "从证书中获得证件类别失败"},
    {CPUCARD_ITEM_ID_NUMBER, "从证书中获得证件号码失败"},
    {CPUCARD_ITEM_INSURANCE_NUMBER, "从证书中获得社会保险号失败"},
    {CPUCARD_ITEM_CARD_NUMBER, "从证书中获得IC卡号失败"},
    {CPUCARD_ITEM_ENTERPRISE_NAME, "从证书中获得所在单位名称失败"},
    {CPUCARD_ITEM_ENTERPRISE_TYPE, "从证书中获得单位类别代码失败"},
    {CPUCARD_ITEM_ENTERPRISE_CODE, "从证书中获得单位代码失败"},
    {CPUCARD_ITEM_ACCEPTANCE_POINT, "从证书中获得证书受理点失败"},
};

// Port 2 is tried only after port 1 fails, and its result is then the answer; the code from port 1
// is dropped.
int OpenOnFirstOrSecondPort() {
    if (OpenCard(1) == kOk) return kOk;
    return OpenCard(2);
}

int VerifyPin(const char* pin) {
    if (!CardOpenOrSay()) return kMissingArgument;
    // A null PIN counts as length 0 and is still put to the card.
    const std::size_t length = pin == nullptr ? 0 : std::strlen(pin);
    // A PIN the card cannot take is wrong without asking it.
    const int rc = length > kMaxPinLength ? -1
                                          : Client().verifyPin(ClientHandle(), CPUCARD_PIN_USER,
                                                               pin, static_cast<int>(length));
    if (rc == 0) {
        WriteMessage("密码校验成功");
        // Stored only once the card has accepted it, because the signing calls take the PIN from
        // the module's state and not from their caller.
        StorePin(std::string_view(pin, length));
        return kOk;
    }
    // A locked PIN has its own code, so that a caller can tell it from a wrong one, which may be
    // entered again.
    if (rc == CPUCARD_PIN_LOCKED) {
        WriteMessage("密码已经被锁定");
        return kPinLocked;
    }
    WriteMessage("密码校验失败");
    return kPinWrong;
}

int ChangePin(const char* pin1, const char* pin2) {
    if (!CardOpenOrSay()) return kMissingArgument;
    if (Client().changePin(ClientHandle(), pin1, pin2) == 0) return kOk;
    WriteMessage("更改用户口令失败");
    return kChangePinFailed;
}

// All or nothing: the fields are gathered in a local string, and text is written only when every
// one was read and the whole fits. An empty field keeps its separators, so the later fields hold
// their positions.
int ReadHolderFields(const unsigned char* cert, int certLen, char* text, unsigned size) {
    if (cert == nullptr || text == nullptr || certLen == 0 || size == 0) return kMissingArgument;
    if (!CardOpenOrSay()) return kMissingArgument;
    std::string joined;
    for (const HolderField& field : kHolderFields) {
        // Zeroed anew for each field, so that nothing of a longer earlier value follows a shorter
        // one. The value is taken up to its first zero byte, at most kWorkSize - 1 characters; the
        // length the client returns is not used.
        char value[kWorkSize] = {};
        int aux = 0;
        int length = kWorkSize;
        if (Client().getCertInfo(certLen, cert, field.index, &aux, &length, value) != 0) {
            WriteMessage(field.failure);
            return kCertificateFieldFailed;
        }
        // Compares addresses to recognise the first row, which works because the loop takes the
        // rows by reference; a copy would never match.
        if (&field != kHolderFields) joined += kSegmentSeparator;
        joined.append(value, strnlen(value, kWorkSize - 1));
    }
    if (!CopyIfFits(joined, text, size)) return kBufferTooSmall;
    WriteMessage("取证书中的用户信息成功");
    return kOk;
}

int ReadSignCertificate(unsigned char* cert, unsigned* certLen) {
    if (cert == nullptr || certLen == nullptr) return kMissingArgument;
    if (!CardOpenOrSay()) return kMissingArgument;
    // Read into a local buffer first, since the length is known only after the call and the
    // caller's buffer may be smaller.
    unsigned char work[kCertificateSize] = {};
    int length = kCertificateSize;
    if (Client().getSignCert(ClientHandle(), work, &length) != 0) {
        WriteMessage("取用户证书失败");
        return kSignCertificateFailed;
    }
    // When the buffer is too small, neither cert nor *certLen is changed, so the caller does not
    // learn the size needed.
    if (*certLen < static_cast<unsigned>(length)) return kBufferTooSmall;
    std::memcpy(cert, work, static_cast<std::size_t>(length));
    *certLen = static_cast<unsigned>(length);
    return kOk;
}

// The caller gives no length: its buffer holds the whole DER element that the
// certificate's header announces, and the card client is handed only a
// certificate whose lengths all fit in that element.
int ReadPublicKey(const unsigned char* cert, unsigned char* key, unsigned* keyLen) {
    if (cert == nullptr || key == nullptr || keyLen == nullptr) return kMissingArgument;
    if (!CardOpenOrSay()) return kMissingArgument;
    // kCertificateSize is only the upper limit for the check, not the length of the caller's
    // buffer, which is unknown here.
    if (CheckedCertificateSize(cert, kCertificateSize) == 0) return kPublicKeyFailed;
    // Capped before the conversion to int: a capacity such as 0xFFFFFFFF would otherwise turn
    // negative.
    int length = static_cast<int>(std::min<unsigned>(*keyLen, kCertificateSize));
    if (Client().getUsrPubKey(cert, key, &length) != 0) return kPublicKeyFailed;
    *keyLen = static_cast<unsigned>(length);
    return kOk;
}

// Appends the parts to sigText when they fit with what it holds and the
// terminator.
bool AppendIfFits(char* sigText, unsigned sigSize, std::string_view signature,
                  std::string_view separator) {
    // sigText must already be terminated; SignText sees to that by clearing it before the first
    // append.
    const std::size_t used = std::strlen(sigText);
    // With 174 characters held, a signature of 172 and no separator, sigSize must be at least 347.
    // On false, sigText is unchanged.
    if (used + signature.size() + separator.size() + 1 > sigSize) return false;
    std::memcpy(sigText + used, signature.data(), signature.size());
    std::memcpy(sigText + used + signature.size(), separator.data(), separator.size());
    sigText[used + signature.size() + separator.size()] = '\0';
    return true;
}

// Signs with the stored PIN, which must have the signing length.
int SignOne(std::string_view data, std::string* pem) {
    // Checked again for each segment, before the card is asked to sign.
    if (!StoredPinSignsOrSay()) return kMissingArgument;
    return SignWithStoredPin(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), pem);
}

// A segment's signature goes through a work text of this size.
constexpr std::size_t kSegmentWorkSize = 200;

// Signs each segment by itself and joins the signatures in the order of the segments, with no
// separator after the last. When a later segment fails, the signatures already appended stay in
// sigText, so a caller must go by the result and not by the text.
int SignSegments(std::string_view text, char* sigText, unsigned sigSize) {
    return ForEachSegment(text, [&](std::string_view segment, bool last) {
        std::string pem;
        // The segment is signed as the bytes between separators; neither a separator nor a
        // terminator is part of the signed data.
        const int rc = SignOne(segment, &pem);
        if (rc != kOk) return rc;
        // Through the segment's work text; the signature is made before the
        // append is checked.
        if (pem.size() + 1 > kSegmentWorkSize) return static_cast<int>(kBufferTooSmall);
        WriteMessage("签名成功");
        if (!AppendIfFits(sigText, sigSize, pem, last ? "" : kSegmentSeparator)) {
            return static_cast<int>(kBufferTooSmall);
        }
        return static_cast<int>(kOk);
    });
}

// A text without separators does not pass through the segment work size: its signature may be as
// long as the caller's buffer allows.
int SignWhole(std::string_view text, char* sigText, unsigned sigSize) {
    std::string pem;
    const int rc = SignOne(text, &pem);
    if (rc != kOk) return rc;
    if (!CopyIfFits(pem, sigText, sigSize)) return kBufferTooSmall;
    WriteMessage("签名成功");
    return kOk;
}

int SignText(const char* text, char* sigText, unsigned sigSize, char* idText, unsigned idSize) {
    // Null pointers, an empty text and zero sizes all end in the same message and code, before the
    // card state is looked at.
    if (text == nullptr || *text == '\0' || sigText == nullptr || idText == nullptr ||
        sigSize == 0 || idSize == 0) {
        WriteMessage("申报数据为空值");
        return kMissingArgument;
    }
    if (!CardOpenOrSay()) return kMissingArgument;
    // Clears the whole buffer, so that AppendIfFits starts from length 0 and no text of an earlier
    // call is left behind after a failure.
    std::memset(sigText, 0, sigSize);
    const std::string_view whole(text);
    // A single separator anywhere, even at an end of the text, selects signing by segments.
    const int rc = whole.find(kSegmentSeparator) == std::string_view::npos
                       ? SignWhole(whole, sigText, sigSize)
                       : SignSegments(whole, sigText, sigSize);
    if (rc != kOk) return rc;
    // The ID comes last: when it fails, sigText already holds a complete signature although the
    // call reports an error.
    return FillCertificateId(idText, idSize);
}

}  // namespace
}  // namespace mirex

using namespace mirex;

extern "C" {

MIREX_EXPORT int MIREX_API InitCpuCard(void) {
    return Guarded([] { return OpenOnFirstOrSecondPort(); });
}

MIREX_EXPORT int MIREX_API CloseCpuCard(void) {
    return Guarded([] {
        // The PIN goes before the card is closed, so it is forgotten even when closing fails.
        ClearPin();
        return CloseCard();
    });
}

MIREX_EXPORT int MIREX_API VerifyPwd(const char* pin) {
    return Guarded([&] { return VerifyPin(pin); });
}

MIREX_EXPORT int MIREX_API ChangePwd(const char* pin1, const char* pin2) {
    return Guarded([&] { return ChangePin(pin1, pin2); });
}

MIREX_EXPORT int MIREX_API GetUserCertID(char* idText, unsigned size) {
    return Guarded([&] { return FillCertificateId(idText, size); });
}

MIREX_EXPORT int MIREX_API GetCardUserInfo(const unsigned char* cert, int certLen, char* text,
                                           unsigned size) {
    return Guarded([&] { return ReadHolderFields(cert, certLen, text, size); });
}

MIREX_EXPORT int MIREX_API GetUserSignCert(unsigned char* cert, unsigned* certLen) {
    return Guarded([&] { return ReadSignCertificate(cert, certLen); });
}

MIREX_EXPORT int MIREX_API GetCertPubKey(const unsigned char* cert, unsigned char* key,
                                         unsigned* keyLen) {
    return Guarded([&] { return ReadPublicKey(cert, key, keyLen); });
}

MIREX_EXPORT int MIREX_API SignData(const char* text, char* sigText, unsigned sigSize, char* idText,
                                    unsigned idSize) {
    return Guarded([&] { return SignText(text, sigText, sigSize, idText, idSize); });
}

MIREX_EXPORT int MIREX_API DataArrange(int, int, int, int) { return 0; }

// The caller's buffer must hold the message and its terminator, as no size is passed. Reading
// writes no message of its own, so a repeated call gives the same text. Successful operations
// leave messages too, so a text here does not by itself mean a failure.
MIREX_EXPORT int MIREX_API GetErrMsg(char* text) {
    if (text == nullptr) return kMissingArgument;
    std::memcpy(text, LastMessage(), std::strlen(LastMessage()) + 1);
    return kOk;
}

}  // extern "C"
