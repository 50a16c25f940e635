// SPDX-License-Identifier: Apache-2.0
#include "frame/MultiSign.h"

#include <cstring>

#include "common/ErrorCodes.h"
#include "platform/SecureWipe.h"
#include "security/Pem.h"
#include "security/RsaBlock.h"

namespace vk {
namespace {

// Base64 turns 3 bytes into 4 characters: 128 bytes need 43 groups, the last one padded, and 43 *
// 4 = 172.
constexpr unsigned kSignatureTextLength = 172;

// Position of the first whole match at or after `from`; 0 means none (so a
// separator at the very start of the data is no split point).
int FindSeparator(const std::uint8_t* data, int dataLength, int from, const char* separator,
                  int separatorLength) {
    for (int p = from; p + separatorLength <= dataLength; ++p) {
        if (std::memcmp(data + p, separator, static_cast<std::size_t>(separatorLength)) == 0) {
            return p;
        }
    }
    return 0;
}

// Signs one item at out with `capacity` bytes left; *written gets the text length.
int SignItemAsText(const std::uint8_t* item, int itemLength, char* out, unsigned capacity,
                   unsigned* written, const ItemSigner& signItem) {
    // An empty item ends the whole call, so "A||||B" and "A||" are refused with separator "||".
    if (itemLength <= 0 || capacity < kSignatureTextLength) return err::kBadArgument;
    std::uint8_t signature[kRsaBlockLength];
    unsigned signatureLength = sizeof signature;
    if (int rc = signItem(item, itemLength, signature, &signatureLength); rc != err::kOk) {
        return rc;
    }
    // Clears all the room left, not just this item's part.
    std::memset(out, 0, capacity);
    *written = capacity;
    const int rc = EncodePem(signature, static_cast<int>(signatureLength), out, written);
    platform::SecureWipe(signature, sizeof signature);
    return rc;
}

}  // namespace

int SignMultiData(const std::uint8_t* data, int dataLength, char* out, unsigned* outLength,
                  const char* separator, int separatorLength, const ItemSigner& signItem) {
    if (separatorLength > dataLength) return err::kBadArgument;
    const unsigned capacity = *outLength;
    const unsigned separatorBytes = static_cast<unsigned>(separatorLength);
    unsigned o = 0;
    int start = 0;
    for (int p = FindSeparator(data, dataLength, 0, separator, separatorLength); p > 0;
         p = FindSeparator(data, dataLength, start, separator, separatorLength)) {
        unsigned written = 0;
        if (int rc =
                SignItemAsText(data + start, p - start, out + o, capacity - o, &written, signItem);
            rc != err::kOk) {
            return rc;
        }
        o += written;
        if (o + separatorBytes > capacity) return err::kOutputTooSmall;
        std::memcpy(out + o, separator, separatorBytes);
        o += separatorBytes;
        // With "A||B" the match is at 1 and the next item starts at 3; the output is 172 + 2 + 172
        // = 346 characters.
        start = p + separatorLength;
    }
    unsigned written = 0;
    if (int rc = SignItemAsText(data + start, dataLength - start, out + o, capacity - o, &written,
                                signItem);
        rc != err::kOk) {
        return rc;
    }
    *outLength = o + written;
    return err::kOk;
}

}  // namespace vk
