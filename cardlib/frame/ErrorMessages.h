// SPDX-License-Identifier: Apache-2.0
// Readable messages for the library's result codes.
#pragma once

#include <cstddef>

namespace vk {

// Size of the caller's buffer that FormatErrorMessage writes into.
inline constexpr std::size_t kMessageBufferSize = 200;

// Writes the GBK message of `code` followed by ", errcode = <code>" (signed
// decimal) into `buffer`, which must hold kMessageBufferSize bytes. The text is
// always NUL-terminated; unknown codes read "未知错误". Returns `buffer`.
const char* FormatErrorMessage(int code, char* buffer);

}  // namespace vk
