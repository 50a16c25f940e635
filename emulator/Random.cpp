// SPDX-License-Identifier: Apache-2.0
#include "emulator/Random.h"

#include <openssl/rand.h>

#include <random>

namespace emu {

void FillRandom(uint8_t* out, size_t len) {
    if (len == 0 || RAND_bytes(out, static_cast<int>(len)) == 1) return;
    // The test card must answer even when the generator is not seeded.
    std::random_device device;
    for (size_t i = 0; i < len; ++i) out[i] = static_cast<uint8_t>(device());
}

}  // namespace emu
