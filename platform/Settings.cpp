#include "platform/Settings.h"

#include <cstdlib>

#include "platform/IniFile.h"

namespace platform {

std::string SettingsFilePath() {
    const char* fromEnvironment = std::getenv("VKVESKA_CONFIG");
    if (fromEnvironment != nullptr && *fromEnvironment != '\0') return fromEnvironment;
    return "/etc/veska/vkveska.conf";
}

std::string ReadSetting(const std::string& key, const std::string& defaultValue) {
    return ReadIniString(SettingsFilePath(), "vkVeskaApp", key, defaultValue);
}

}  // namespace platform
