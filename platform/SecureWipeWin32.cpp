// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "platform/SecureWipe.h"

namespace platform {

void SecureWipe(void* memory, std::size_t length) {
    if (memory != nullptr && length != 0) SecureZeroMemory(memory, length);
}

}  // namespace platform
