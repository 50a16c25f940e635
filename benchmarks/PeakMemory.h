// SPDX-License-Identifier: Apache-2.0
// Peak resident memory of one call, read from /proc/self/status.
#pragma once

#include <functional>

namespace benchsupport {

// The growth of the resident high-water mark over the call, in KiB, from the
// point where the caller's buffers exist (clear_refs resets the mark).
long PeakDuring(const std::function<void()>& call);

}  // namespace benchsupport
