// SPDX-License-Identifier: Apache-2.0
// A lock object created with a name. In this system it excludes nothing:
// Acquire and Release succeed at once and the name is not kept.
#pragma once

namespace vk {

class NamedLock {
  public:
    explicit NamedLock(const char* name);
    // Returns 1 on success (always).
    int Acquire(int timeoutMilliseconds);
    int Release();
};

}  // namespace vk
