#include "card/CardSettings.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "common/ErrorCodes.h"
#include "platform/Settings.h"

namespace vk {
namespace {

// The setting's text, wiped when it goes out of scope.
class SecretSetting {
  public:
    SecretSetting(const char* key, const char* defaultValue)
        : value_(platform::ReadSetting(key, defaultValue)) {}
    ~SecretSetting() { OPENSSL_cleanse(value_.data(), value_.size()); }
    SecretSetting(const SecretSetting&) = delete;
    SecretSetting& operator=(const SecretSetting&) = delete;
    const std::string& Value() const { return value_; }

  private:
    std::string value_;
};

int HexDigitValue(char c) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isdigit(u)) return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

}  // namespace

int ReadBuiltInPin(SecretBytes<kBuiltInPinLength>* pin) {
    const SecretSetting setting("builtInPin", kDefaultBuiltInPin);
    const std::string& text = setting.Value();
    if (text.size() != kBuiltInPinLength) return err::kIniFile;
    std::copy(text.begin(), text.end(), pin->data());
    return err::kOk;
}

int ReadPinChangeMasterKey(SecretBytes<kMasterKeyLength>* key) {
    const SecretSetting setting("pinChangeMasterKey", "");
    const std::string& text = setting.Value();
    if (text.size() != 2 * kMasterKeyLength) return err::kIniFile;
    for (std::size_t i = 0; i < kMasterKeyLength; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) {
            key->Wipe();
            return err::kIniFile;
        }
        (*key)[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return err::kOk;
}

}  // namespace vk
