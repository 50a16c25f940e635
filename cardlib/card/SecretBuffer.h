// Fixed-size buffers for secrets (PINs, keys, session keys, the clear content
// of enciphered blocks): zero-filled on construction and wiped with
// OPENSSL_cleanse when they go out of scope, so no secret outlives the
// operation that needed it.
#pragma once

#include <openssl/crypto.h>

#include <cstddef>
#include <cstdint>

namespace vk {

template <typename T, std::size_t N>
class SecretArray {
  public:
    SecretArray() = default;
    ~SecretArray() { Wipe(); }
    SecretArray(const SecretArray&) = delete;
    SecretArray& operator=(const SecretArray&) = delete;

    T* data() { return items_; }
    const T* data() const { return items_; }
    static constexpr std::size_t size() { return N; }
    T& operator[](std::size_t index) { return items_[index]; }
    const T& operator[](std::size_t index) const { return items_[index]; }
    void Wipe() { OPENSSL_cleanse(items_, sizeof items_); }

  private:
    T items_[N] = {};
};

template <std::size_t N>
using SecretBytes = SecretArray<std::uint8_t, N>;

}  // namespace vk
