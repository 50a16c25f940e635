// SPDX-License-Identifier: Apache-2.0
// The one hex codec: bytes <-> hex text, two digits a byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class HexLetters { kUpper, kLower };

// 0..15 for a hex digit of either letter case, -1 for anything else.
int HexDigitValue(char c);

// Writes 2 * length digits to text (no terminating NUL).
void EncodeHex(const std::uint8_t* data, std::size_t length, char* text,
               HexLetters letters = HexLetters::kUpper);
std::string ToHex(const std::uint8_t* data, std::size_t length,
                  HexLetters letters = HexLetters::kUpper);
inline std::string ToHex(const std::vector<std::uint8_t>& data,
                         HexLetters letters = HexLetters::kUpper) {
    return ToHex(data.data(), data.size(), letters);
}

// Exactly 2 * length digits, nothing between them, into length bytes. out may
// be the text itself (byte i is written after digits 2i and 2i+1 are read).
// False on any character that is no hex digit; out is then undefined.
bool DecodeHex(const char* text, std::size_t length, std::uint8_t* out);

// Hex text as people write it: pairs of digits, with blanks, tabs or ':'
// allowed between pairs (not inside one). False (out untouched) on any other
// character or an odd digit count.
bool ParseHex(std::string_view text, std::vector<std::uint8_t>* out);

}  // namespace platform
