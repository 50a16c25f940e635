// SPDX-License-Identifier: Apache-2.0
#include "platform/SystemPaths.h"

namespace platform::detail {

std::string DefaultSettingsFilePath() { return "/etc/veska/vkveska.conf"; }

}  // namespace platform::detail
