/*
 * Reads the card layer's two secrets into buffers supplied by the caller. Each value is held in a
 * SecretSetting, so every return path wipes the text, and its length is checked before anything is
 * copied or decoded.
 */
#include "card/CardSettings.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "common/ErrorCodes.h"
#include "platform/HexText.h"
#include "platform/SecureWipe.h"
#include "platform/Settings.h"

namespace vk {
namespace {

// The setting's text, wiped when it goes out of scope.
class SecretSetting {
  public:
    SecretSetting(const char* key, const char* defaultValue)
        : value_(platform::ReadSetting(key, defaultValue)) {}
    // The destructor body runs before the string member is destroyed, so the wipe reaches the
    // memory while the string still owns it.
    ~SecretSetting() { platform::SecureWipe(value_.data(), value_.size()); }
    SecretSetting(const SecretSetting&) = delete;
    SecretSetting& operator=(const SecretSetting&) = delete;
    const std::string& Value() const { return value_; }

  private:
    std::string value_;
};

}  // namespace

int ReadBuiltInPin(platform::SecretBytes<kBuiltInPinLength>* pin) {
    const SecretSetting setting("builtInPin", kDefaultBuiltInPin);
    const std::string& text = setting.Value();
    // The copy below takes its count from the text, so this check is what keeps it inside the
    // 8-byte buffer.
    if (text.size() != kBuiltInPinLength) return err::kIniFile;
    std::copy(text.begin(), text.end(), pin->data());
    return err::kOk;
}

int ReadPinChangeMasterKey(platform::SecretBytes<kMasterKeyLength>* key) {
    const SecretSetting setting("pinChangeMasterKey", "");
    const std::string& text = setting.Value();
    if (text.size() != 2 * kMasterKeyLength) return err::kIniFile;
    if (!platform::DecodeHex(text.data(), kMasterKeyLength, key->data())) {
        // Decoding may have stored some bytes before it met a bad digit; a partial key must not
        // stay with the caller.
        key->Wipe();
        return err::kIniFile;
    }
    return err::kOk;
}

}  // namespace vk
