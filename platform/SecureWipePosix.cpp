// SPDX-License-Identifier: Apache-2.0
#include <string.h>

#include "platform/SecureWipe.h"

namespace platform {

void SecureWipe(void* memory, std::size_t length) {
    if (memory != nullptr && length != 0) explicit_bzero(memory, length);
}

}  // namespace platform
