// SPDX-License-Identifier: Apache-2.0
#include "ConsoleCore.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "platform/SecretBuffer.h"
#include "platform/SecureWipe.h"
#include "platform/TextCodePage.h"

namespace testconsole {
namespace {

constexpr std::size_t kErrTextSize = 1000;
constexpr std::size_t kSignatureSize = 300;
constexpr std::size_t kLineSize = 51;  // 50 characters and the terminator
constexpr std::size_t kSliceOffsets[] = {150, 100, 50, 0};

// The PIN as the handlers hand it on: a zero-terminated copy in a buffer of 9
// bytes. A longer text gets a buffer as long as itself instead of being cut,
// so that the provider sees its real length and refuses it: cutting would turn
// a mistyped 9-character PIN into an 8-character one tried on the card.
class PinCopy {
  public:
    explicit PinCopy(std::string_view pin) : bytes_(std::max<std::size_t>(9, pin.size() + 1)) {
        std::memcpy(bytes_.data(), pin.data(), pin.size());
    }
    const char* c_str() const { return reinterpret_cast<const char*>(bytes_.data()); }

  private:
    platform::SecretVector bytes_;  // zero-filled: the terminator is there
};

// The error text buffer a handler gives the provider, zero-filled.
struct ErrText {
    std::array<char, kErrTextSize> text{};
    char* data() { return text.data(); }
};

std::string TextIn(const char* buffer, std::size_t size) {
    return std::string(buffer, strnlen(buffer, size));
}

}  // namespace

std::string Gbk(const char* utf8) {
    std::string gbk;
    return platform::Utf8ToGbk(utf8, &gbk) ? gbk : std::string(utf8);
}

std::vector<std::string> SignatureLines(const char* signatureText, unsigned length) {
    std::vector<std::string> lines;
    for (const std::size_t offset : kSliceOffsets) {
        std::array<char, kLineSize> line{};
        if (offset < length) {
            const std::size_t count = std::min<std::size_t>(kLineSize - 1, length - offset);
            std::memcpy(line.data(), signatureText + offset, count);
        }
        lines.push_back(TextIn(line.data(), line.size()));
    }
    return lines;
}

std::string PinTextInGbk(std::string& utf8) {
    std::string gbk;
    if (!platform::Utf8ToGbk(utf8, &gbk)) gbk = utf8;
    platform::SecureWipe(utf8);
    return gbk;
}

void ConsoleCore::Press(Button button, std::string pin) {
    platform::SecretText secret(std::move(pin));
    (this->*button)(secret.Value());
}

bool ConsoleCore::PinGiven(std::string_view pin) {
    if (!pin.empty()) return true;
    results_.InsertAtTop(Gbk("密码为空!"));
    return false;
}

void ConsoleCore::ShowOutcome(int result, const char* successUtf8, const char* errText) {
    results_.InsertAtTop(result == 0 ? Gbk(successUtf8) : TextIn(errText, kErrTextSize));
}

void ConsoleCore::OpenCard(std::string_view pin) {
    if (!PinGiven(pin)) return;
    ErrText err;
    ShowOutcome(provider_.InitCard(err.data()), "打开卡成功!", err.data());
}

void ConsoleCore::CloseCard(std::string_view pin) {
    if (!PinGiven(pin)) return;
    ErrText err;
    ShowOutcome(provider_.CloseCard(err.data()), "关闭卡成功!", err.data());
}

void ConsoleCore::VerifyPin(std::string_view pin) {
    if (!PinGiven(pin)) return;
    const PinCopy copy(pin);
    ErrText err;
    ShowOutcome(provider_.VerifyPassword(copy.c_str(), err.data()), "验证密码成功!", err.data());
}

void ConsoleCore::Sign(std::string_view pin) {
    if (!PinGiven(pin)) return;
    ErrText err;
    std::array<char, kSignatureSize> signature{};
    unsigned length = kSignatureSize;
    if (provider_.SignData(kSignedText, signature.data(), &length, err.data()) != 0) {
        results_.InsertAtTop(TextIn(err.data(), kErrTextSize));
        return;
    }
    ShowSignature(signature.data(), length);
}

void ConsoleCore::ShowSignature(const char* signatureText, unsigned length) {
    results_.InsertAtTop(Gbk("签名结果是"));
    for (const std::string& line : SignatureLines(signatureText, length)) {
        results_.InsertAtTop(line);
    }
}

}  // namespace testconsole
