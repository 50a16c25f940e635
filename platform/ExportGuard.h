// SPDX-License-Identifier: Apache-2.0
// The one guard every exported function runs its body under: no exception
// may leave a library through its C interface. An allocation that fails
// anywhere below becomes the library's allocation code, anything else
// unexpected its general failure code. Layers with codes of their own for
// a failed allocation turn it into that code where it happens.
#pragma once

#include <new>

namespace platform {

struct GuardCodes {
    int allocationFailed;
    int unexpected;
};

template <typename Body>
int RunGuarded(const GuardCodes& codes, Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return codes.allocationFailed;
    } catch (...) {
        return codes.unexpected;
    }
}

// Runs work that allocates in a layer that has a code of its own for a
// failed allocation: std::bad_alloc becomes that code, nothing else changes.
template <typename Body>
int AllocationFailureAs(int code, Body&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return code;
    }
}

}  // namespace platform
