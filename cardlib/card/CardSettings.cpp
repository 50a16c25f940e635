// SPDX-License-Identifier: Apache-2.0
#include "card/CardSettings.h"

#include <algorithm>

#include "common/ErrorCodes.h"
#include "platform/HexText.h"
#include "platform/Settings.h"

namespace vk {

CardSettings CardSettings::Read() {
    return FromTexts(platform::ReadSetting("builtInPin", kDefaultBuiltInPin),
                     platform::ReadSetting("pinChangeMasterKey", ""));
}

CardSettings CardSettings::FromTexts(std::string&& builtInPin, std::string&& masterKeyHex) {
    const platform::SecretText pin(std::move(builtInPin));
    const platform::SecretText key(std::move(masterKeyHex));
    CardSettings settings;
    const std::string& pinText = pin.Value();
    settings.builtInPinStatus_ = pinText.size() == kBuiltInPinLength ? err::kOk : err::kIniFile;
    if (settings.builtInPinStatus_ == err::kOk) {
        std::copy(pinText.begin(), pinText.end(), settings.builtInPin_.data());
    }
    const std::string& keyText = key.Value();
    const bool keyUsable =
        keyText.size() == 2 * kMasterKeyLength &&
        platform::DecodeHex(keyText.data(), kMasterKeyLength, settings.masterKey_.data());
    if (!keyUsable) settings.masterKey_.Wipe();
    settings.masterKeyStatus_ = keyUsable ? err::kOk : err::kIniFile;
    return settings;
}

CardSettings::CardSettings(const CardSettings& other)
    : builtInPinStatus_(other.builtInPinStatus_), masterKeyStatus_(other.masterKeyStatus_) {
    builtInPin_.CopyFrom(other.builtInPin_);
    masterKey_.CopyFrom(other.masterKey_);
}

int CardSettings::BuiltInPin(platform::SecretBytes<kBuiltInPinLength>* pin) const {
    if (builtInPinStatus_ != err::kOk) return builtInPinStatus_;
    pin->CopyFrom(builtInPin_);
    return err::kOk;
}

int CardSettings::PinChangeMasterKey(platform::SecretBytes<kMasterKeyLength>* key) const {
    if (masterKeyStatus_ != err::kOk) return masterKeyStatus_;
    key->CopyFrom(masterKey_);
    return err::kOk;
}

}  // namespace vk
