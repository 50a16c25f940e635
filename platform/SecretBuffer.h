// SPDX-License-Identifier: Apache-2.0
// Buffers for secrets (PINs, keys, session keys, card answers, deciphered
// blocks). Both kinds are wiped with platform::SecureWipe when they go, so no
// secret outlives the operation that needed it:
// - SecretArray / SecretBytes<N>: fixed size, zero-filled, neither copied nor
//   moved; the buffer for a secret on the stack.
// - SecretVector: sized at run time, wiped when dropped or overwritten and
//   never grown in place, so no copy is left behind in a freed block.
// - WipingAllocator<T>: for a standard container of secret elements; every
//   block it hands back is wiped first, also when the container grows.
// - SecretText: a text that is a secret (a settings value, a file of them),
//   wiped when it goes instead of by hand.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/SecureWipe.h"

namespace platform {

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
    void Wipe() { SecureWipe(items_, sizeof items_); }
    void CopyFrom(const SecretArray& other) { std::copy(other.items_, other.items_ + N, items_); }

  private:
    T items_[N] = {};
};

template <std::size_t N>
using SecretBytes = SecretArray<std::uint8_t, N>;

template <typename T>
class WipingAllocator {
  public:
    using value_type = T;

    WipingAllocator() = default;
    // Containers make the allocator of their nodes from this one.
    template <typename U>
    WipingAllocator(const WipingAllocator<U>& /*other*/) noexcept {}

    T* allocate(std::size_t count) { return std::allocator<T>().allocate(count); }
    void deallocate(T* block, std::size_t count) noexcept {
        SecureWipe(block, count * sizeof(T));
        std::allocator<T>().deallocate(block, count);
    }

    friend bool operator==(const WipingAllocator&, const WipingAllocator&) { return true; }
};

// Characters of a secret text (a PIN on its way through a code page), kept
// in no container that could leave a copy behind: no small-string buffer on
// the stack, no unwiped block when it grows or goes.
template <typename Char>
using SecretChars = std::vector<Char, WipingAllocator<Char>>;

class SecretVector {
  public:
    SecretVector() = default;
    explicit SecretVector(std::size_t size) : bytes_(size) {}
    SecretVector(const std::uint8_t* data, std::size_t size) : bytes_(data, data + size) {}
    SecretVector(const SecretVector& other) = default;
    SecretVector(SecretVector&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    SecretVector& operator=(const SecretVector& other);
    SecretVector& operator=(SecretVector&& other) noexcept;
    ~SecretVector() { Wipe(); }

    const std::uint8_t* data() const { return bytes_.data(); }
    std::uint8_t* data() { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }
    const std::uint8_t* begin() const { return bytes_.data(); }
    const std::uint8_t* end() const { return bytes_.data() + bytes_.size(); }
    std::uint8_t operator[](std::size_t index) const { return bytes_[index]; }
    std::uint8_t& operator[](std::size_t index) { return bytes_[index]; }

    // Clears the bytes and leaves the value empty.
    void Wipe();

  private:
    std::vector<std::uint8_t> bytes_;
};

// Takes the text over and wipes it when it goes. Give it the text as it is
// made (SecretText value(ReadSetting(...))): a text moved in from a named
// string is wiped there too, so the short-string buffer it leaves behind
// holds nothing. Not copyable.
class SecretText {
  public:
    SecretText() = default;
    explicit SecretText(std::string&& text) : text_(std::move(text)) { WipeBuffer(text); }
    ~SecretText() { WipeBuffer(text_); }
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;

    const std::string& Value() const { return text_; }
    std::string& Value() { return text_; }

  private:
    static void WipeBuffer(std::string& text) { SecureWipe(text.data(), text.capacity()); }

    std::string text_;
};

}  // namespace platform
