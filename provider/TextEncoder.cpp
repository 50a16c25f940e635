// SPDX-License-Identifier: Apache-2.0
#include "provider/TextEncoder.h"

#include <new>
#include <vector>

#include "platform/ExportGuard.h"
#include "provider/ProviderCodes.h"

namespace tkv {

// Integer division rounds up to whole groups: 0 bytes give 0 symbols, 1 to 3 give 4, and 4 give 8.
std::size_t EncodedLength(std::size_t length) { return (length + 2) / 3 * 4; }

int EncodeWithAlphabet(std::string_view alphabet, char* out, unsigned* outLength,
                       const unsigned char* data, std::size_t dataLength) {
    if (data == nullptr || out == nullptr || outLength == nullptr) return kEncoderBadArgument;
    const std::size_t needed = EncodedLength(dataLength);
    if (*outLength < needed) return kEncoderBufferTooSmall;
    std::size_t written = 0;
    for (std::size_t i = 0; i < dataLength; i += 3) {
        const std::size_t left = dataLength - i;
        // Missing bytes count as zero. The single byte 0x4D gives indexes 19 and 16 and then two
        // pads: "ZJ==" with kAlphabetOne.
        const unsigned b0 = data[i];
        const unsigned b1 = left > 1 ? data[i + 1] : 0;
        const unsigned b2 = left > 2 ? data[i + 2] : 0;
        out[written++] = alphabet[b0 >> 2];
        out[written++] = alphabet[((b0 & 0x03) << 4) | (b1 >> 4)];
        out[written++] = left > 1 ? alphabet[((b1 & 0x0F) << 2) | (b2 >> 6)] : kPadSymbol;
        out[written++] = left > 2 ? alphabet[b2 & 0x3F] : kPadSymbol;
    }
    *outLength = static_cast<unsigned>(written);
    return kOk;
}

int TextEncoder::EncodeOnce(char* out, unsigned* outLength, const unsigned char* data,
                            std::size_t dataLength) const {
    return EncodeWithAlphabet(Alphabet(), out, outLength, data, dataLength);
}

int SingleTextEncoder::Encode(char* out, unsigned* outLength, const unsigned char* data,
                              std::size_t dataLength) const {
    return EncodeOnce(out, outLength, data, dataLength);
}

int DoubleTextEncoder::Encode(char* out, unsigned* outLength, const unsigned char* data,
                              std::size_t dataLength) const {
    if (out == nullptr || outLength == nullptr || *outLength == 0 || data == nullptr ||
        dataLength == 0) {
        return kEncoderBadArgument;
    }
    return platform::AllocationFailureAs(kEncoderBufferTooSmall, [&] {
        // The size the first pass needs at most: 4 x ceil(n / 3) <= n x 4 / 3 + 4.
        std::vector<char> standard(dataLength / 3 * 4 + 100, '\0');
        unsigned standardLength = static_cast<unsigned>(standard.size());
        if (EncodeWithAlphabet(kStandardAlphabet, standard.data(), &standardLength, data,
                               dataLength) != kOk) {
            return kPemEncodeFailed;
        }
        return EncodeOnce(out, outLength, reinterpret_cast<const unsigned char*>(standard.data()),
                          standardLength);
    });
}

}  // namespace tkv
