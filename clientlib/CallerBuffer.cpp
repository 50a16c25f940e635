// SPDX-License-Identifier: Apache-2.0
#include "CallerBuffer.h"

#include <algorithm>

#include "ResultCodes.h"

namespace client {

// Copies results to callers under one rule: arguments and capacity are checked before the first
// byte is written, so a refused call leaves buffer and length untouched.
int CopyBytesOut(const std::uint8_t* bytes, std::size_t count, std::uint8_t* out, int* len) {
    if (out == nullptr || len == nullptr || *len < 0) return kBadArgument;
    if (count > static_cast<std::size_t>(*len)) return kBufferTooSmall;
    std::copy_n(bytes, count, out);
    *len = static_cast<int>(count);
    return kOk;
}

int CopyTextOut(std::string_view text, char* out, int* len) {
    if (out == nullptr || len == nullptr || *len < 0) return kBadArgument;
    const std::size_t capacity = static_cast<std::size_t>(*len);
    if (text.size() > capacity) return kBufferTooSmall;
    std::copy_n(text.data(), text.size(), out);
    // Four characters fill a capacity of 4 without a NUL; with 5, the NUL goes to out[4].
    if (text.size() < capacity) out[text.size()] = '\0';
    *len = static_cast<int>(text.size());
    return kOk;
}

}  // namespace client
