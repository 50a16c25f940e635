// A PIN taken from a caller's text as the fixed 8 bytes the card commands
// carry: at most 8 characters are read (never past the text's NUL), the rest
// stays zero, and the bytes are wiped when the buffer goes.
#pragma once

#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>

namespace vk {

class PinBuffer {
  public:
    static constexpr std::size_t kLength = 8;

    explicit PinBuffer(const char* text) {
        if (text != nullptr) std::memcpy(bytes_, text, strnlen(text, kLength));
    }
    ~PinBuffer() { OPENSSL_cleanse(bytes_, sizeof bytes_); }
    PinBuffer(const PinBuffer&) = delete;
    PinBuffer& operator=(const PinBuffer&) = delete;

    const std::uint8_t* Bytes() const { return bytes_; }

  private:
    std::uint8_t bytes_[kLength] = {};
};

}  // namespace vk
