// The one guard every exported function runs its body under: no exception
// may leave a library through its C interface. An allocation that fails
// anywhere below becomes the library's allocation code, anything else
// unexpected its general failure code.
#pragma once

#include <new>

namespace vk {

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

}  // namespace vk
