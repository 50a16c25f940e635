// SPDX-License-Identifier: Apache-2.0
#include <windows.h>

#include "platform/Process.h"

namespace platform {

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace platform
