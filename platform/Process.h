// SPDX-License-Identifier: Apache-2.0
// The calling process, for state that must not be used again in a child
// made by fork (PC/SC contexts and card connections belong to the parent).
#pragma once

namespace platform {

// The process identifier of the caller.
unsigned long CurrentProcessId();

}  // namespace platform
