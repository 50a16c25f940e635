/*
 * Assignment wipes the old secret first, since replacing the vector's contents could free its
 * buffer uncleared.
 */
#include "emulator/SecretBytes.h"

#include <openssl/crypto.h>

namespace emu {

SecretBytes& SecretBytes::operator=(const SecretBytes& other) {
    // Without this check, self-assignment would wipe the bytes about to be copied.
    if (this != &other) {
        Wipe();
        bytes_ = other.bytes_;
    }
    return *this;
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
    if (this != &other) {
        Wipe();
        bytes_ = std::move(other.bytes_);
    }
    return *this;
}

void SecretBytes::Wipe() {
    if (!bytes_.empty()) OPENSSL_cleanse(bytes_.data(), bytes_.size());
    bytes_.clear();
}

}  // namespace emu
