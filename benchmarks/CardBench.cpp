// SPDX-License-Identifier: Apache-2.0
#include "CardBench.h"

#include <cstdio>

#include "vkVeskaApp.h"

namespace benchsupport {

// Starts an emulated reader with a card and times vkSignData on it, for the benchmark programs
// that share this setup. The returned bench has to stay alive while SignThroughLibrary runs,
// because the signing needs its card.
std::unique_ptr<testbench::Bench> StartBenchWithCard(const std::string& profile) {
    std::string error;
    std::unique_ptr<testbench::Bench> bench = testbench::Bench::Start(&error);
    if (bench == nullptr || !bench->Insert(0, profile, &error)) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return nullptr;
    }
    return bench;
}

void SignThroughLibrary(benchmark::State& state, const unsigned char* data, int length,
                        const char* pin) {
    if (vkOpenCpuCard(VK_READER_PCSC, 1) != 0) {
        state.SkipWithError("cannot open the card");
        return;
    }
    unsigned char signature[128];
    for (auto _ : state) {
        // The length goes in as the buffer's capacity and may come back changed, so each iteration
        // sets it again.
        unsigned signatureLength = sizeof signature;
        if (vkSignData(data, length, signature, &signatureLength, pin) != 0) {
            state.SkipWithError("signing failed");
            break;
        }
    }
    vkCloseCpuCard();
}

}  // namespace benchsupport
