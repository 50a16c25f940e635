// Overwriting memory that held a secret so that the compiler cannot drop it.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

void SecureWipe(void* memory, std::size_t length);
inline void SecureWipe(std::string& text) { SecureWipe(text.data(), text.size()); }

}  // namespace platform
