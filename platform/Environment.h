// Settings taken from the process environment.
#pragma once

#include <string>

namespace platform {

// The variable's value; empty when it is not set.
std::string EnvironmentValue(const char* name);

}  // namespace platform
