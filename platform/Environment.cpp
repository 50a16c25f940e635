// SPDX-License-Identifier: Apache-2.0
#include "platform/Environment.h"

#include <cstdlib>

#include "platform/SystemPaths.h"

namespace platform {

std::string EnvironmentValue(const char* name) {
    const char* value = name != nullptr ? std::getenv(name) : nullptr;
    return value != nullptr ? value : std::string();
}

std::string AbsolutePathFromEnvironment(const char* name) {
    std::string value = EnvironmentValue(name);
    return detail::IsAbsolutePath(value) ? value : std::string();
}

}  // namespace platform
