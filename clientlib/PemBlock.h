// SPDX-License-Identifier: Apache-2.0
// PEM text as the whole system writes it: plain base64 with the standard
// alphabet and "=" padding, no line breaks, no header lines. The coding
// itself is the card access library's, so both read each other's texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// 0, or kBadArgument for no data.
int EncodePem(const std::uint8_t* data, std::size_t length, std::string* text);

// 0; kBadArgument for an empty text; kNotBase64 for a length that is not a
// multiple of 4, a character outside the alphabet, or "=" anywhere but in the
// last two places (and, in the second-to-last, only with one behind it).
int DecodePem(std::string_view text, std::vector<std::uint8_t>* bytes);

}  // namespace client
