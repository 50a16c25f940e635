// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include "platform/Process.h"

namespace platform {

unsigned long CurrentProcessId() { return static_cast<unsigned long>(getpid()); }

}  // namespace platform
