// SPDX-License-Identifier: Apache-2.0
#include "platform/DerHeader.h"

#include <limits>

namespace platform {
namespace {

constexpr std::uint8_t kHighestPlainTag = 0xA0;
constexpr std::uint8_t kLongFormFlag = 0x80;
constexpr std::uint8_t kLengthBytesMask = 0x7F;
constexpr std::uint32_t kTagAndFirstLengthByte = 2;

}  // namespace

bool ReadDerHeader(const std::uint8_t* element, std::uint32_t available, DerHeader* header,
                   std::uint32_t maxLengthBytes) {
    if (available < kTagAndFirstLengthByte || element[0] > kHighestPlainTag) return false;
    const std::uint8_t first = element[1];
    if ((first & kLongFormFlag) == 0) {
        *header = {kTagAndFirstLengthByte, first};
    } else {
        // 80 is the indefinite form, which DER does not allow.
        const std::uint32_t count = first & kLengthBytesMask;
        // Checked before any length byte is read. For 30 82 01 0A, count is 2, the header takes 4
        // bytes and the length becomes 266, so 270 bytes must be available.
        if (count == 0 || count > maxLengthBytes || count > kMaxDerLengthBytes ||
            kTagAndFirstLengthByte + count > available) {
            return false;
        }
        std::uint64_t length = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            length = (length << 8) | element[kTagAndFirstLengthByte + i];
        }
        if (length > UINT32_MAX) return false;
        *header = {kTagAndFirstLengthByte + count, static_cast<std::uint32_t>(length)};
    }
    // Added in 64 bits, since a length near FFFFFFFF would wrap in 32 and seem to fit. The header
    // is already filled in here, so callers must ignore it on false.
    return static_cast<std::uint64_t>(header->headerSize) + header->contentLength <= available;
}

std::uint32_t DerElementSize(const std::uint8_t* element, std::size_t available) {
    if (element == nullptr) return 0;
    // Clamps instead of truncating: a plain cast would turn 0x100000010 available bytes into 16.
    const auto usable =
        static_cast<std::uint32_t>(available < std::numeric_limits<std::uint32_t>::max()
                                       ? available
                                       : std::numeric_limits<std::uint32_t>::max());
    DerHeader header;
    if (!ReadDerHeader(element, usable, &header)) return 0;
    return header.headerSize + header.contentLength;
}

}  // namespace platform
