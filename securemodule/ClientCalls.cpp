// SPDX-License-Identifier: Apache-2.0
#include "ClientCalls.h"

#include <cstring>

#include "ClientBinding.h"
#include "ModuleState.h"
#include "ResultCodes.h"

namespace mirex {
namespace {

// Signing needs exactly this many PIN characters.
constexpr std::size_t kSigningPinLength = 8;

}  // namespace

bool CardOpenOrSay() {
    if (CardIsOpen()) return true;
    WriteMessage("未打开卡");
    return false;
}

bool EncodePem(const std::uint8_t* bytes, std::size_t count, std::string* text) {
    char work[kWorkSize] = {};
    // Goes in as the buffer's capacity and comes back as the length written.
    int length = kWorkSize;
    if (Client().encodePem(bytes, static_cast<int>(count), work, &length) != 0) return false;
    text->assign(work, static_cast<std::size_t>(length));
    return true;
}

bool DecodePem(const char* text, int capacity, std::vector<std::uint8_t>* bytes) {
    bytes->assign(static_cast<std::size_t>(capacity), 0);
    int length = capacity;
    if (Client().decodePem(text, static_cast<int>(std::strlen(text)), bytes->data(), &length) !=
        0) {
        // A failed decode leaves the vector empty, not full of capacity zero bytes.
        bytes->clear();
        return false;
    }
    bytes->resize(static_cast<std::size_t>(length));
    return true;
}

bool CopyIfFits(const std::string& text, char* out, unsigned size) {
    // The terminator needs room too: 8 characters take a size of 9. On refusal out stays
    // untouched.
    if (text.size() + 1 > size) return false;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

int FillCertificateId(char* idText, unsigned size) {
    if (!CardOpenOrSay()) return kMissingArgument;
    // Read from the card at every call: the card may have gone since the
    // last one.
    char work[kWorkSize] = {};
    int length = kWorkSize;
    if (Client().getCardInfo(ClientHandle(), work, &length) != 0) {
        WriteMessage("取卡中的基本信息失败");
        return kCardInfoFailed;
    }
    // The ID ends at its first NUL within 511 characters; the length the client reports is not
    // used.
    return CopyIfFits(std::string(work, strnlen(work, kWorkSize - 1)), idText, size)
               ? kOk
               : kBufferTooSmall;
}

bool StoredPinSignsOrSay() {
    // Shorter and longer PINs are both refused, although StorePin keeps up to 250 characters.
    if (StoredPinLength() == kSigningPinLength) return true;
    WriteMessage("密码长度不对");
    return false;
}

int SignWithStoredPin(const std::uint8_t* data, std::size_t length, std::string* pem) {
    std::uint8_t signature[kWorkSize] = {};
    int signatureLength = kWorkSize;
    if (Client().signProc(ClientHandle(), CPUCARD_ALG_SHA1_RSA_SIGN, data, static_cast<int>(length),
                          signature, &signatureLength, StoredPin()) != 0) {
        WriteMessage("签名失败");
        return kSignFailed;
    }
    if (!EncodePem(signature, static_cast<std::size_t>(signatureLength), pem)) {
        WriteMessage("DER TO PEM错误");
        return kPemEncodeFailed;
    }
    return kOk;
}

}  // namespace mirex
