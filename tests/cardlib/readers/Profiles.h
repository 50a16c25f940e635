// SPDX-License-Identifier: Apache-2.0
// The emulated card profiles the reader tests put behind their readers.
#pragma once

#include <string>

namespace test {

inline std::string Profile(const std::string& name) {
    return std::string(VESKA_PROFILE_DIR) + "/" + name;
}

}  // namespace test
