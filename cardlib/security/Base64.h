// SPDX-License-Identifier: Apache-2.0
// Base64 with the standard alphabet and "=" padding: no line breaks, no header
// or footer lines, no terminating NUL. This is the library's PEM text.
#pragma once

#include <cstdint>

namespace vk {

namespace base64_status {
inline constexpr int kEmpty = 1;     // encode: no data; decode: text shorter than 4 or missing
inline constexpr int kCapacity = 2;  // output missing or too small; the needed size is reported
inline constexpr int kLength = 3;    // decode: text length not a multiple of 4
}  // namespace base64_status

// 4 characters per started group of 3 bytes.
std::uint64_t Base64EncodedLength(std::uint64_t dataLength);

// Encodes data into text. *textLength holds the capacity on entry; it is set to
// the needed length before the capacity is checked, so a caller that gets
// kCapacity learns the size it needs.
int Base64Encode(const std::uint8_t* data, std::uint32_t dataLength, char* text,
                 std::uint32_t* textLength);

// Decodes a text whose length is a multiple of 4 (at least 4). Nothing is
// validated or skipped: a character outside the alphabet (including "=" away
// from the end) counts as 0. The result is 3 bytes per group, minus 2 when the
// second-to-last character is "=", otherwise minus 1 when the last one is.
// *dataLength holds the capacity on entry and is set to the result length
// before the capacity is checked.
int Base64Decode(const char* text, std::uint32_t textLength, std::uint8_t* data,
                 std::uint32_t* dataLength);

}  // namespace vk
