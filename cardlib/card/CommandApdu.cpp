// SPDX-License-Identifier: Apache-2.0
#include "card/CommandApdu.h"

#include <cstdio>
#include <cstring>

#include "common/ErrorCodes.h"
#include "platform/HexText.h"
#include "platform/SecureWipe.h"

namespace vk {
namespace {

constexpr std::size_t kMaxHexTextLength = 2 * CommandApdu::kMaxLength;
// P3 is the fifth header byte, and the four before it take two characters each.
constexpr std::size_t kP3TextOffset = 8;

// "0"-"9" -> 0..9, "A"-"F" -> 10..15, everything above "F" as a lower-case
// letter. Other characters give meaningless nibbles; templates are constants.
std::uint8_t Nibble(char c) {
    // Made unsigned so that characters above 0x7F do not compare as negative and pass for digits.
    const auto value = static_cast<unsigned char>(c);
    if (value <= '9') return static_cast<std::uint8_t>(value - 0x30);
    // 'A' is 0x41, and 0x41 - 0x37 = 10; below, 'a' is 0x61, and 0x61 - 0x57 = 10.
    if (value <= 'F') return static_cast<std::uint8_t>(value - 0x37);
    return static_cast<std::uint8_t>(value - 0x57);
}

}  // namespace

int HexToBytesInPlace(char* text, std::uint32_t* length) {
    if (text == nullptr || length == nullptr) return err::kCardBadArgument;
    const std::size_t n = std::strlen(text);
    if (n == 0 || n > kMaxHexTextLength) return err::kCardBadArgument;
    std::size_t out = 0;
    for (std::size_t in = 0; in < n; in += 2) {
        // Both characters are read before the byte is stored at index in / 2, so the output cannot
        // overwrite text still to be read.
        const auto high = Nibble(text[in]);
        const auto low = Nibble(text[in + 1]);  // the NUL when n is odd
        text[out++] = static_cast<char>(static_cast<std::uint8_t>((high << 4) + low));
    }
    text[out] = '\0';
    *length = static_cast<std::uint32_t>(n / 2);
    return err::kOk;
}

CommandText::CommandText(const char* text) {
    // Null or oversized text leaves the zero-filled buffer, which reads as an empty template.
    if (text != nullptr && std::strlen(text) < kCapacity) std::strcpy(text_, text);
}

CommandText::~CommandText() { platform::SecureWipe(text_, sizeof text_); }

CommandText::CommandText(const CommandText& other) { std::memcpy(text_, other.text_, kCapacity); }

CommandText& CommandText::operator=(const CommandText& other) {
    if (this != &other) std::memcpy(text_, other.text_, kCapacity);
    return *this;
}

CommandText CommandText::WithFileId(const char* header, std::uint16_t fileId) {
    CommandText text;
    if (header == nullptr) return text;
    const int written = std::snprintf(text.text_, kCapacity, "%s%04x", header, fileId);
    // snprintf returns the length it needed, so a value at or above the capacity means truncation.
    // The text is emptied, as a cut command must not be sent.
    if (written < 0 || static_cast<std::size_t>(written) >= kCapacity) text.text_[0] = '\0';
    return text;
}

CommandText CommandText::WithP3(const char* header, std::uint8_t p3) {
    CommandText text(header);
    // Also catches a null header, which the constructor turned into an empty text.
    if (std::strlen(text.text_) < kP3TextOffset) {
        text.text_[0] = '\0';
        return text;
    }
    // "00B0000000" with p3 = 0x80 becomes "00B0000080"; the NUL written behind it cuts off
    // anything further.
    std::snprintf(text.text_ + kP3TextOffset, kCapacity - kP3TextOffset, "%02x", p3);
    return text;
}

CommandText CommandText::WithHexData(const char* header, const std::uint8_t* data,
                                     std::size_t length) {
    CommandText text(header);
    std::size_t end = std::strlen(text.text_);
    // Equality is refused to keep room for the NUL: a 10-character header takes up to 122 bytes
    // (10 + 244 = 254), while 123 would give 256.
    if (header == nullptr || data == nullptr || end + 2 * length >= kCapacity) {
        text.text_[0] = '\0';
        return text;
    }
    platform::EncodeHex(data, length, text.text_ + end);
    text.text_[end + 2 * length] = '\0';
    return text;
}

CommandApdu::~CommandApdu() { platform::SecureWipe(bytes_, sizeof bytes_); }

int CommandApdu::FromTemplate(const char* commandTemplate) {
    // Clearing first removes an earlier command and supplies the NUL that the copy below leaves
    // out. The length stays 0 if the template is refused.
    platform::SecureWipe(bytes_, sizeof bytes_);
    length_ = 0;
    if (commandTemplate == nullptr) return err::kCardBadArgument;
    const std::size_t n = std::strlen(commandTemplate);
    if (n == 0 || n >= kCapacity) return err::kCardBadArgument;
    auto* text = reinterpret_cast<char*>(bytes_);
    std::memcpy(text, commandTemplate, n);
    std::uint32_t converted = 0;
    if (int rc = HexToBytesInPlace(text, &converted); rc != err::kOk) return rc;
    // The upper half still holds template text (for the built-in PIN, the PIN).
    platform::SecureWipe(bytes_ + converted, kCapacity - converted);
    length_ = converted;
    return err::kOk;
}

int CommandApdu::Append(const std::uint8_t* data, std::uint32_t length) {
    if (length == 0) return err::kOk;
    // length_ stays at or below 255, so the subtraction cannot wrap, whereas adding a huge length
    // could. P3 is not adjusted here: the template must already carry the right data length.
    if (data == nullptr || length > kMaxLength - length_) return err::kCardBadArgument;
    std::memcpy(bytes_ + length_, data, length);
    length_ += length;
    return err::kOk;
}

// Leaves the length alone, so a converted header of at least 5 bytes must already be in place.
void CommandApdu::PatchHeader(std::uint8_t p1, std::uint8_t p2, std::uint8_t p3) {
    bytes_[2] = p1;
    bytes_[3] = p2;
    bytes_[4] = p3;
}

}  // namespace vk
