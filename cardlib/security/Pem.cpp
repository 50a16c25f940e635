// SPDX-License-Identifier: Apache-2.0
#include "security/Pem.h"

#include "common/ErrorCodes.h"
#include "security/Base64.h"

namespace vk {
namespace {

// Wraps the base64 coder in the library's result codes. EncodePem and DecodePem check their
// arguments first, then pass the coder's status through PemCodeOf, where the direction matters
// just for failures other than capacity.
int PemCodeOf(int base64Status, int otherFailure) {
    switch (base64Status) {
        case 0:
            return err::kOk;
        case base64_status::kCapacity:
            return err::kCardBufferTooSmall;
        default:
            return otherFailure;
    }
}

}  // namespace

int EncodePem(const std::uint8_t* data, int dataLen, char* pem, unsigned* pemLen) {
    if (data == nullptr || pem == nullptr || dataLen == 0 || pemLen == nullptr || *pemLen == 0) {
        return err::kBadArgument;
    }
    // Compared as unsigned: a negative length is a huge one and never fits.
    const auto length = static_cast<std::uint32_t>(dataLen);
    if (*pemLen < length) return err::kCardBadArgument;

    return PemCodeOf(Base64Encode(data, length, pem, pemLen), err::kPemEncode);
}

int DecodePem(const char* pem, int pemLen, std::uint8_t* data, unsigned* dataLen) {
    if (pem == nullptr || data == nullptr || pemLen == 0 || dataLen == nullptr || *dataLen == 0) {
        return err::kBadArgument;
    }
    // Must come before the cast: -4 would turn into 4294967292, a plausible length that is a
    // multiple of 4.
    if (pemLen < 0) return err::kCardBadArgument;

    const int status = Base64Decode(pem, static_cast<std::uint32_t>(pemLen), data, dataLen);
    // Taken out before the mapping, which would otherwise report too short a text as kPemDecode.
    if (status == base64_status::kEmpty) return err::kCardBadArgument;
    return PemCodeOf(status, err::kPemDecode);
}

}  // namespace vk
