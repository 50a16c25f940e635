// SPDX-License-Identifier: Apache-2.0
// Settings taken from the process environment.
#pragma once

#include <string>

namespace platform {

// The variable's value; empty when it is not set.
std::string EnvironmentValue(const char* name);

// The variable's value when it names an absolute path; empty when it is not
// set or holds a relative one. For the variables that choose trust anchors,
// libraries and settings (VESKA_SYSTEM_DIR, VESKA_CLIENT_ROOT,
// VKVESKA_CONFIG): a relative path would be looked up from the working
// directory, where whoever can write there could put a file of their own.
std::string AbsolutePathFromEnvironment(const char* name);

}  // namespace platform
