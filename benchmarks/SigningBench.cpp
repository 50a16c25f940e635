// SPDX-License-Identifier: Apache-2.0
// vkSignData on an emulated card against the sum of its APDU round trips
// (built-in PIN, user PIN, sign) sent raw with SCardTransmit.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CardBench.h"
#include "RatioReporter.h"
#include "RawPcsc.h"
#include "testbench/Bench.h"

namespace {

std::unique_ptr<testbench::Bench> testBench;
const unsigned char kData[] = "declaration 2026-12 of enterprise 4711";
constexpr char kPin[] = "12345678";

void LibrarySign(benchmark::State& state) {
    benchsupport::SignThroughLibrary(state, kData, sizeof kData - 1, kPin);
}

// The same three commands the library sends for one signature (the digest
// bytes do not change the card's work).
void RawSignCommands(benchmark::State& state) {
    using benchsupport::FromHex;
    const std::vector<std::vector<std::uint8_t>> commands = {
        FromHex("0020008A083930383135303930"),
        FromHex("00200082083132333435363738"),
        FromHex("80F2830014" + std::string(40, 'A')),
    };
    benchsupport::RawPcscConnection raw(testBench->ReaderName(0));
    if (!raw.Connected()) {
        state.SkipWithError("cannot connect to the emulated reader");
        return;
    }
    for (auto _ : state) {
        for (const auto& command : commands) {
            if (raw.Transmit(command) != 0x9000) {
                state.SkipWithError("raw command failed");
                break;
            }
        }
    }
}

BENCHMARK(LibrarySign)->UseRealTime()->MinTime(2.0);
BENCHMARK(RawSignCommands)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    setenv("VKVESKA_CONFIG", (std::string(VESKA_FIXTURE_DIR) + "/vkveska.conf").c_str(), 1);
    setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
    testBench = benchsupport::StartBenchWithCard(std::string(VESKA_FIXTURE_DIR) + "/card300.ini");
    if (testBench == nullptr) return 1;
    const int rc = benchsupport::RunWithRatios(
        argc, argv,
        {{"LibrarySign/min_time:2.000/real_time", "RawSignCommands/min_time:2.000/real_time",
          benchsupport::kLayerShare}});
    testBench.reset();
    return rc;
}
