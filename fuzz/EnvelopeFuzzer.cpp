// SPDX-License-Identifier: Apache-2.0
// Opening a digital envelope on the host: the card's answer to the key block
// (result, length and key bytes) and the ciphertext both come from the input.
#include <cstdint>
#include <cstring>

#include "FuzzSupport.h"
#include "security/ClientLibrary.h"
#include "security/Envelope.h"

namespace {

vk::ClientLibrary& Client() {
    static vk::ClientLibrary client;
    return client;
}

// Plays the card's private-key operation: a result code, then at most the
// capacity it is given of key bytes.
struct CardAnswer {
    int rc = 0;
    fuzz::Bytes key;

    int Open(const std::uint8_t*, std::uint32_t blockLength, std::uint8_t* out,
             std::uint32_t* outLength) const {
        if (blockLength != vk::kEnvelopeKeyBlockLength) __builtin_trap();
        if (rc != 0) return rc;
        const std::uint32_t length =
            static_cast<std::uint32_t>(key.size()) < *outLength ? key.size() : *outLength;
        if (length != 0) std::memcpy(out, key.data(), length);
        *outLength = length;
        return 0;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::UseBuildTree();
    if (Client().Bind() != 0) __builtin_trap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    CardAnswer answer;
    answer.rc = input.ConsumeBool() ? input.ConsumeIntegralInRange<int>(1, 60000) : 0;
    answer.key = fuzz::TakePart(input, 40);
    const std::uint32_t capacity = input.ConsumeIntegralInRange<std::uint32_t>(1, 8192);
    const fuzz::Bytes envelope = input.ConsumeRemainingBytes<std::uint8_t>();

    fuzz::Bytes plain(capacity + 1);
    std::uint32_t plainLength = capacity;
    const vk::KeyBlockOpener opener = [&](const std::uint8_t* block, std::uint32_t blockLength,
                                          std::uint8_t* key, std::uint32_t* keyLength) {
        return answer.Open(block, blockLength, key, keyLength);
    };
    const int rc =
        vk::OpenEnvelope(Client(), opener, envelope.data(),
                         static_cast<std::uint32_t>(envelope.size()), plain.data(), &plainLength);
    if (rc == 0 && (plainLength >= capacity || plain[plainLength] != '\0')) __builtin_trap();
    return 0;
}
