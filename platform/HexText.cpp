// SPDX-License-Identifier: Apache-2.0
#include "platform/HexText.h"

#include <utility>

namespace platform {
namespace {

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ':'; }

}  // namespace

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

void EncodeHex(const std::uint8_t* data, std::size_t length, char* text, HexLetters letters) {
    const char* digits = letters == HexLetters::kUpper ? "0123456789ABCDEF" : "0123456789abcdef";
    for (std::size_t i = 0; i < length; ++i) {
        // The high half goes first: 0xAC becomes 'A' at 2i and 'C' at 2i + 1.
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 0x0F];
    }
}

std::string ToHex(const std::uint8_t* data, std::size_t length, HexLetters letters) {
    // Sized in full beforehand, because EncodeHex writes by index and appends nothing.
    std::string text(2 * length, '\0');
    EncodeHex(data, length, text.data(), letters);
    return text;
}

bool DecodeHex(const char* text, std::size_t length, std::uint8_t* out) {
    for (std::size_t i = 0; i < length; ++i) {
        const int high = HexDigitValue(text[2 * i]);
        const int low = HexDigitValue(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        out[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

bool ParseHex(std::string_view text, std::vector<std::uint8_t>* out) {
    std::vector<std::uint8_t> bytes;
    // Holds the first digit of an open pair, or -1 between pairs. "A1:2" leaves 2 here at the end,
    // which is the odd digit count refused after the loop.
    int high = -1;
    for (char c : text) {
        if (IsSeparator(c)) {
            if (high >= 0) return false;  // a pair must not be split
            continue;
        }
        const int value = HexDigitValue(c);
        if (value < 0) return false;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    if (high >= 0) return false;
    *out = std::move(bytes);
    return true;
}

}  // namespace platform
