// SPDX-License-Identifier: Apache-2.0
// One GET CHALLENGE round trip through the library's reader transport
// against the same exchange sent with raw SCardTransmit, on the same
// emulated reader of a private pcscd.
#include <cstdio>
#include <memory>
#include <string>

#include "RatioReporter.h"
#include "RawPcsc.h"
#include "platform/Pcsc.h"
#include "readers/ReaderManager.h"
#include "testbench/Bench.h"

namespace {

// Times one card command sent through vk::ReaderManager and through a raw PC/SC connection, then
// prints the ratio of the two. main inserts the card into testBench first, because both benchmarks
// connect to that reader: LibraryExchange by type and number, RawExchange by the name testBench
// gives for slot 0. Connecting happens before each timed loop, so only the exchange is measured.
const std::uint8_t kGetChallenge[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
std::unique_ptr<testbench::Bench> testBench;

void LibraryExchange(benchmark::State& state) {
    vk::ScardContextHolder readerContext(platform::SystemPcsc());
    vk::ReaderList openReaders;
    vk::ScardContextHolder enumerationContext(platform::SystemPcsc());
    // The manager is declared after the contexts and the list it is given, so it is destroyed
    // before them.
    vk::ReaderManager manager(readerContext, openReaders, enumerationContext);
    std::int32_t handle = 0;
    if (manager.Open(VK_READER_PCSC, 1, &handle) != 0) {
        state.SkipWithError("cannot open the emulated reader");
        return;
    }
    std::uint8_t response[255];
    for (auto _ : state) {
        unsigned length = sizeof response;
        if (manager.Exchange(handle, kGetChallenge, sizeof kGetChallenge, response, &length) !=
            0x9000) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    manager.Close(handle);
}

void RawExchange(benchmark::State& state) {
    benchsupport::RawPcscConnection raw(testBench->ReaderName(0));
    if (!raw.Connected()) {
        state.SkipWithError("cannot connect to the emulated reader");
        return;
    }
    // The vector is built once here so that its allocation stays out of the timed loop.
    const std::vector<std::uint8_t> command(kGetChallenge, kGetChallenge + sizeof kGetChallenge);
    for (auto _ : state) {
        if (raw.Transmit(command) != 0x9000) {
            state.SkipWithError("transmit failed");
            break;
        }
    }
}

BENCHMARK(LibraryExchange)->UseRealTime()->MinTime(2.0);
BENCHMARK(RawExchange)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    testBench = testbench::Bench::Start(&error);
    if (testBench == nullptr ||
        !testBench->Insert(0, std::string(VESKA_PROFILE_DIR) + "/card300.ini", &error)) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return 1;
    }
    // The names must follow the registrations above, suffixes included; RowOf finds no time for a
    // name that differs and the row is left out.
    const int rc = benchsupport::RunWithRatios(
        argc, argv,
        {{"LibraryExchange/min_time:2.000/real_time", "RawExchange/min_time:2.000/real_time",
          benchsupport::kLayerShare}});
    testBench.reset();
    return rc;
}
