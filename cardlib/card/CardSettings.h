// SPDX-License-Identifier: Apache-2.0
// The two settings of the card layer as one value, read once where a card is
// opened and handed to the card object (card tests make one from texts):
//   builtInPin          8 ASCII characters, default "90815090": the library's
//                       access code for the card application
//   pinChangeMasterKey  16 hex digits, no default: the DES key from which the
//                       card key of the secured PIN change is derived
// Both are secrets: the value wipes them when it goes, and every text they
// were read from is wiped too. A setting that cannot be used is kept as its
// code (50110), which the operation that needs it answers.
#pragma once

#include <cstdint>
#include <string>

#include "platform/SecretBuffer.h"

namespace vk {

inline constexpr std::size_t kBuiltInPinLength = 8;
inline constexpr std::size_t kMasterKeyLength = 8;
inline constexpr char kDefaultBuiltInPin[] = "90815090";

class CardSettings {
  public:
    // From the library's settings file ([vkVeskaApp], platform/Settings.h).
    static CardSettings Read();
    // From the texts a settings file would hold; the texts are wiped.
    static CardSettings FromTexts(std::string&& builtInPin, std::string&& masterKeyHex);

    CardSettings(const CardSettings& other);
    CardSettings& operator=(const CardSettings&) = delete;

    // 0 and the 8 characters, or 50110 when the setting is not exactly 8
    // characters.
    int BuiltInPin(platform::SecretBytes<kBuiltInPinLength>* pin) const;
    // 0 and the key, or 50110 when the setting is missing or not exactly 16
    // hex digits.
    int PinChangeMasterKey(platform::SecretBytes<kMasterKeyLength>* key) const;

  private:
    CardSettings() = default;

    int builtInPinStatus_ = 0;
    platform::SecretBytes<kBuiltInPinLength> builtInPin_;
    int masterKeyStatus_ = 0;
    platform::SecretBytes<kMasterKeyLength> masterKey_;
};

}  // namespace vk
