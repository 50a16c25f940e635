// SPDX-License-Identifier: Apache-2.0
// A PIN taken from a caller's text as the fixed 8 bytes the card commands
// carry: at most 8 characters are read (never past the text's NUL), the rest
// stays zero, and the bytes are wiped when the buffer goes.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/SecretBuffer.h"

namespace vk {

class PinBuffer {
  public:
    static constexpr std::size_t kLength = 8;

    explicit PinBuffer(const char* text) {
        if (text != nullptr) std::memcpy(bytes_.data(), text, strnlen(text, kLength));
    }

    const std::uint8_t* Bytes() const { return bytes_.data(); }

  private:
    platform::SecretBytes<kLength> bytes_;
};

}  // namespace vk
