// SPDX-License-Identifier: Apache-2.0
#include "platform/GbkSplit.h"

namespace platform {
namespace {

constexpr unsigned char kFirstLeadByte = 0x81;
constexpr unsigned char kLastLeadByte = 0xFE;

// The bytes of the character that begins with this byte.
std::size_t CharacterLength(char first) {
    const auto byte = static_cast<unsigned char>(first);
    return byte >= kFirstLeadByte && byte <= kLastLeadByte ? 2 : 1;
}

}  // namespace

std::size_t FindGbkSeparator(std::string_view text, std::string_view separator, std::size_t from) {
    if (separator.empty()) return std::string_view::npos;
    // A lead byte cut off at the end moves at one past the size (size 3, at 2, then 4). The first
    // test must come first, or the subtraction would wrap.
    for (std::size_t at = from; at < text.size() && text.size() - at >= separator.size();
         at += CharacterLength(text[at])) {
        if (text.substr(at, separator.size()) == separator) return at;
    }
    return std::string_view::npos;
}

}  // namespace platform
