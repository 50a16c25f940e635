// SPDX-License-Identifier: Apache-2.0
// Results into callers' buffers with an in/out length ("len": the capacity on
// entry, the bytes written on return).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace client {

// A length argument that gives room: present and above 0.
inline bool HasRoom(const int* len) { return len != nullptr && *len > 0; }

// kBufferTooSmall (nothing written) when count bytes do not fit *len;
// otherwise the bytes, and *len = count.
int CopyBytesOut(const std::uint8_t* bytes, std::size_t count, std::uint8_t* out, int* len);

// As CopyBytesOut, with a NUL behind the text when the capacity leaves room
// for it (the length never counts it).
int CopyTextOut(std::string_view text, char* out, int* len);

}  // namespace client
