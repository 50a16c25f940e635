// SPDX-License-Identifier: Apache-2.0
#include "platform/DynamicLibrary.h"
#include "platform/SystemPaths.h"

namespace platform::detail {

// vkveska.ini beside the library that reads it.
std::string DefaultSettingsFilePath() {
    const std::string folder =
        ModuleFolder(reinterpret_cast<const void*>(&DefaultSettingsFilePath));
    return (folder.empty() ? std::string(".") : folder) + kFolderSeparator + "vkveska.ini";
}

}  // namespace platform::detail
