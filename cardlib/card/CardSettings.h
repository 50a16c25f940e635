// The two settings of the card layer, read from the library's settings file
// ([vkVeskaApp] section, see platform/Settings.h):
//   builtInPin          8 ASCII characters, default "90815090": the library's
//                       access code for the card application
//   pinChangeMasterKey  16 hex digits, no default: the DES key from which the
//                       card key of the secured PIN change is derived
// Both are secrets: the values are wiped from every buffer that held them.
#pragma once

#include <cstdint>

#include "platform/SecretBuffer.h"

namespace vk {

inline constexpr std::size_t kBuiltInPinLength = 8;
inline constexpr std::size_t kMasterKeyLength = 8;
inline constexpr char kDefaultBuiltInPin[] = "90815090";

// 0, or 50110 when the setting is present but not exactly 8 characters.
int ReadBuiltInPin(platform::SecretBytes<kBuiltInPinLength>* pin);
// 0, or 50110 when the setting is missing or not exactly 16 hex digits.
int ReadPinChangeMasterKey(platform::SecretBytes<kMasterKeyLength>* key);

}  // namespace vk
