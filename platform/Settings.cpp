// SPDX-License-Identifier: Apache-2.0
#include "platform/Settings.h"

#include "platform/Environment.h"
#include "platform/IniFile.h"
#include "platform/SystemPaths.h"

namespace platform {

std::string SettingsFilePath() {
    std::string fromEnvironment = AbsolutePathFromEnvironment("VKVESKA_CONFIG");
    if (!fromEnvironment.empty()) return fromEnvironment;
    return detail::DefaultSettingsFilePath();
}

std::string ReadSetting(const std::string& key, const std::string& defaultValue) {
    return ReadIniString(SettingsFilePath(), "vkVeskaApp", key, defaultValue);
}

}  // namespace platform
