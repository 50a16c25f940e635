// SPDX-License-Identifier: Apache-2.0
// Multi-strings: NUL-terminated texts one after another, ended by an empty
// text (a second NUL), the form PC/SC lists readers and reader groups in.
#pragma once

#include <cstring>
#include <vector>

namespace platform {

// The texts of the list in order; each pointer points into the list, so the
// list must outlive the result. A null list has no texts.
inline std::vector<const char*> SplitMultiString(const char* multiString) {
    std::vector<const char*> texts;
    if (multiString == nullptr) return texts;
    for (const char* entry = multiString; *entry != '\0'; entry += std::strlen(entry) + 1) {
        texts.push_back(entry);
    }
    return texts;
}

}  // namespace platform
