// SPDX-License-Identifier: Apache-2.0
#include "readers/NamedLock.h"

namespace vk {

NamedLock::NamedLock(const char* /*name*/) {}

int NamedLock::Acquire(int /*timeoutMilliseconds*/) { return 1; }

int NamedLock::Release() { return 1; }

}  // namespace vk
