// SPDX-License-Identifier: Apache-2.0
// Where the card access library keeps its own settings: an ini file named by
// $VKVESKA_CONFIG when it is an absolute path, else /etc/veska/vkveska.conf
// (on Windows vkveska.ini beside the library), section [vkVeskaApp].
#pragma once

#include <string>

namespace platform {

std::string SettingsFilePath();
std::string ReadSetting(const std::string& key, const std::string& defaultValue);

}  // namespace platform
