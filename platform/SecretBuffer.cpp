// SPDX-License-Identifier: Apache-2.0
#include "platform/SecretBuffer.h"

#include <utility>

namespace platform {

SecretVector& SecretVector::operator=(const SecretVector& other) {
    // Without this test, self-assignment would wipe the bytes it is about to copy.
    if (this != &other) {
        Wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

SecretVector& SecretVector::operator=(SecretVector&& other) noexcept {
    if (this != &other) {
        Wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void SecretVector::Wipe() {
    SecureWipe(bytes_.data(), bytes_.size());
    bytes_.clear();
}

}  // namespace platform
