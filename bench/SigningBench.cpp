// vkSignData on an emulated card against the sum of its APDU round trips
// (built-in PIN, user PIN, sign) sent raw with SCardTransmit.
#include <PCSC/winscard.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "testbench/Bench.h"
#include "vkVeskaApp.h"

namespace {

// Times a vkSignData call and the same card work sent as raw commands, both on an emulated card,
// and prints the two as a ratio. main sets the environment, starts testBench and inserts the card
// before the benchmarks run, since both need a reader with a card in it. Each benchmark makes its
// own connection outside its timed loop, so connecting is not measured.
std::unique_ptr<bench::Bench> testBench;
const unsigned char kData[] = "declaration 2026-12 of enterprise 4711";
constexpr char kPin[] = "12345678";

// Takes two digits per byte, so "0020" gives 00 and 20; a last digit without a partner is dropped.
std::vector<unsigned char> FromHex(const std::string& hex) {
    std::vector<unsigned char> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<unsigned char>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

void LibrarySign(benchmark::State& state) {
    if (vkOpenCpuCard(200, 1) != 0) {
        state.SkipWithError("cannot open the card");
        return;
    }
    unsigned char signature[128];
    for (auto _ : state) {
        unsigned length = sizeof signature;
        if (vkSignData(kData, sizeof kData - 1, signature, &length, kPin) != 0) {
            state.SkipWithError("signing failed");
            break;
        }
    }
    vkCloseCpuCard();
}

// The same three commands the library sends for one signature (the digest
// bytes do not change the card's work).
void RawSignCommands(benchmark::State& state) {
    // The third command announces 0x14 = 20 data bytes, which the forty hex digits supply.
    const std::vector<std::vector<unsigned char>> commands = {
        FromHex("0020008A083930383135303930"),
        FromHex("00200082083132333435363738"),
        FromHex("80F2830014" + std::string(40, 'A')),
    };
    SCARDCONTEXT context = 0;
    SCARDHANDLE card = 0;
    DWORD protocol = 0;
    const std::string reader = testBench->ReaderName(0);
    if (SCardEstablishContext(SCARD_SCOPE_USER, nullptr, nullptr, &context) != SCARD_S_SUCCESS ||
        SCardConnect(context, reader.c_str(), SCARD_SHARE_EXCLUSIVE,
                     SCARD_PROTOCOL_T0 | SCARD_PROTOCOL_T1, &card, &protocol) != SCARD_S_SUCCESS) {
        state.SkipWithError("cannot connect to the emulated reader");
        return;
    }
    // The send header must name the protocol SCardConnect settled on, T=0 or T=1.
    const SCARD_IO_REQUEST pci{protocol, sizeof(SCARD_IO_REQUEST)};
    unsigned char response[258];
    for (auto _ : state) {
        for (const auto& command : commands) {
            // SCardTransmit overwrites length with the size of the answer, so the full capacity is
            // set again for each command.
            DWORD length = sizeof response;
            if (SCardTransmit(card, &pci, command.data(), static_cast<DWORD>(command.size()),
                              nullptr, response, &length) != SCARD_S_SUCCESS ||
                length < 2 || response[length - 2] != 0x90) {
                state.SkipWithError("raw command failed");
                break;
            }
        }
    }
    SCardDisconnect(card, SCARD_RESET_CARD);
    SCardReleaseContext(context);
}

// Real time is measured because waiting for the card uses no CPU time in this process.
BENCHMARK(LibrarySign)->UseRealTime()->MinTime(2.0);
BENCHMARK(RawSignCommands)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    // The last argument 1 replaces a value inherited from the shell.
    setenv("VKVESKA_CONFIG", (std::string(VESKA_FIXTURE_DIR) + "/vkveska.conf").c_str(), 1);
    setenv("VESKA_SYSTEM_DIR", "/nonexistent", 1);
    std::string error;
    testBench = bench::Bench::Start(&error);
    if (testBench == nullptr ||
        !testBench->Insert(0, std::string(VESKA_FIXTURE_DIR) + "/card300.ini", &error)) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return 1;
    }
    // These must equal the registered run names: MinTime(2.0) adds "/min_time:2.000" and
    // UseRealTime adds "/real_time".
    const int rc =
        benchsupport::RunWithRatios(argc, argv,
                                    {{"LibrarySign/min_time:2.000/real_time",
                                      "RawSignCommands/min_time:2.000/real_time", "at most 1.10"}});
    testBench.reset();
    return rc;
}
