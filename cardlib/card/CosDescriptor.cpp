// SPDX-License-Identifier: Apache-2.0
#include "card/CosDescriptor.h"

namespace vk {
namespace {

// Order matters, as operations read by slot: slot 2 gives 0x1007 for the signing certificate, slot
// 3 gives 0x1006 for the encryption certificate.
constexpr std::array<std::uint16_t, kFileTableSize> kCos300Files = {0x1009, 0x100A, 0x1007, 0x1006,
                                                                    0x1008, 0x100B, 0x100C};
constexpr std::array<std::uint16_t, kFileTableSize> kGenericFiles = {0x0040, 0x0041, 0x0010, 0x0020,
                                                                     0x0001, 0x0031, 0x0030};

// Holds what the family shares; a value changed here changes all three descriptors. The sign
// template ends in 14 hex, the 20 bytes of a SHA-1 digest.
constexpr CosDescriptor Cos300Family(std::uint8_t writeChunk, const char* unblockHeader) {
    return CosDescriptor{
        .writeChunk = writeChunk,
        .readChunk = 128,
        .userPinHeader = "0020008208",     // key reference 82
        .builtInPinHeader = "0020008A08",  // key reference 8A
        .unblockHeader = unblockHeader,
        .fileTable = kCos300Files,
        .cardInfoFile = 0x100D,
        .signTemplate = "80F2830014",
        .rsaByteOrder = RsaByteOrder::kLittleEndian,
        .privateKeyTemplates = {"80F8830080", "80F8840080"},
        .changePinTemplate = "845E018210",  // sent under secure messaging
    };
}

}  // namespace

// The null signTemplate is what makes SignHash refuse with kCardInvalid.
constinit const CosDescriptor kBaseDescriptor{
    .writeChunk = 128,
    .readChunk = 128,
    .userPinHeader = "",
    .builtInPinHeader = "",
    .unblockHeader = "",
    .fileTable = {},
    .cardInfoFile = 0,
    .signTemplate = nullptr,
    .rsaByteOrder = RsaByteOrder::kBigEndian,
    .privateKeyTemplates = {nullptr, nullptr},
    .changePinTemplate = nullptr,
};

constinit const CosDescriptor kCos300Descriptor = Cos300Family(128, "802C828310");
constinit const CosDescriptor kCos400Descriptor = Cos300Family(128, "802C008210");
constinit const CosDescriptor kCos600Descriptor = Cos300Family(64, "802C828310");

// Big-endian, so ExchangeRsaValue sends digests and returns signatures without reversing them.
constinit const CosDescriptor kGenericDescriptor{
    .writeChunk = 112,
    .readChunk = 128,
    .userPinHeader = "0020000108",     // key reference 01
    .builtInPinHeader = "0020000408",  // key reference 04
    .unblockHeader = "802C000310",
    .fileTable = kGenericFiles,
    .cardInfoFile = 0,
    .signTemplate = "80C2001114",
    .rsaByteOrder = RsaByteOrder::kBigEndian,
    .privateKeyTemplates = {"80CE601180", "80C8002180"},
    .changePinTemplate = "8024000110",
};

}  // namespace vk
