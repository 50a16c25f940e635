// SPDX-License-Identifier: Apache-2.0
#include "PemBlock.h"

#include <cstring>
#include <limits>
#include <utility>

#include "ResultCodes.h"
#include "security/Base64.h"

namespace client {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr std::size_t kGroupLength = 4;

// strchr also finds the terminating zero of kAlphabet, so a zero byte in the text would pass
// without the first test.
bool IsAlphabet(char c) { return c != '\0' && std::strchr(kAlphabet, c) != nullptr; }

// Whole groups of 4; padding only at the end: "xx==" or "xxx=".
bool IsBase64(std::string_view text) {
    if (text.size() % kGroupLength != 0) return false;
    std::size_t padding = 0;
    // back() needs a text that is not empty, which DecodePem has checked before.
    if (text.back() == kPad) padding = text[text.size() - 2] == kPad ? 2 : 1;
    const std::string_view body = text.substr(0, text.size() - padding);
    for (char c : body) {
        if (!IsAlphabet(c)) return false;
    }
    return true;
}

}  // namespace

int EncodePem(const std::uint8_t* data, std::size_t length, std::string* text) {
    // Base64 grows the data by a third, so half the 32-bit limit keeps the encoded length within
    // std::uint32_t.
    if (data == nullptr || length == 0 || length > std::numeric_limits<std::uint32_t>::max() / 2) {
        return kBadArgument;
    }
    std::string encoded(vk::Base64EncodedLength(length), '\0');
    auto encodedLength = static_cast<std::uint32_t>(encoded.size());
    if (vk::Base64Encode(data, static_cast<std::uint32_t>(length), encoded.data(),
                         &encodedLength) != 0) {
        return kBadArgument;
    }
    *text = std::move(encoded);
    return kOk;
}

int DecodePem(std::string_view text, std::vector<std::uint8_t>* bytes) {
    if (text.empty() || text.size() > std::numeric_limits<std::uint32_t>::max()) {
        return kBadArgument;
    }
    if (!IsBase64(text)) return kNotBase64;
    // Three bytes for each group is the upper bound: "TQ==" gets 3 here and is cut to 1 by the
    // resize below.
    std::vector<std::uint8_t> decoded(text.size() / kGroupLength * 3);
    auto decodedLength = static_cast<std::uint32_t>(decoded.size());
    if (vk::Base64Decode(text.data(), static_cast<std::uint32_t>(text.size()), decoded.data(),
                         &decodedLength) != 0) {
        return kNotBase64;
    }
    decoded.resize(decodedLength);
    *bytes = std::move(decoded);
    return kOk;
}

}  // namespace client
