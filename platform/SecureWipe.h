// SPDX-License-Identifier: Apache-2.0
// Overwriting memory that held a secret so that the compiler cannot drop it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

void SecureWipe(void* memory, std::size_t length);
inline void SecureWipe(std::string& text) { SecureWipe(text.data(), text.size()); }

// Gives text a new value, wiping the old one first: whether the new value
// fits the old buffer or a new one is taken, nothing of the old is left.
inline void ReplaceWiped(std::string& text, std::string_view value) {
    SecureWipe(text);
    text.assign(value);
}

}  // namespace platform
