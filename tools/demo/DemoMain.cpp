// SPDX-License-Identifier: Apache-2.0
// The demo: a private PC/SC resource manager with emulated cards, and the
// card access library at work on them.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

#include "DemoSteps.h"
#include "testbench/Bench.h"
#include "veska_version.h"

namespace {

constexpr int kExitUsage = 2;

// Plain reader 0 holds a 300-family card, reader 1 stays empty, the two
// tokens carry the 950 and the 900 mark.
const char* const kCards[] = {"card300.ini", nullptr, "card600-950.ini", "card600-900.ini"};

std::unique_ptr<testbench::Bench> StartBench() {
    std::string error;
    std::unique_ptr<testbench::Bench> bench = testbench::Bench::Start(&error);
    if (bench == nullptr) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return nullptr;
    }
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        if (kCards[slot] == nullptr) continue;
        if (!bench->Insert(slot, demo::Fixture(kCards[slot]), &error)) {
            std::fprintf(stderr, "cannot insert %s: %s\n", kCards[slot], error.c_str());
            return nullptr;
        }
    }
    return bench;
}

// The provider, the adapter and the secure module read their certificates
// from the system directory: one of the demo's own while they run.
bool RunLibraryFlows() {
    const demo::SystemFolder folder;
    if (folder.Path().empty()) return false;
    setenv("VESKA_SYSTEM_DIR", folder.Path().c_str(), 1);
    bool ok = demo::RunProviderFlow();
    ok = demo::RunAdapterFlow() && ok;
    ok = demo::RunSecureModuleFlow() && ok;
    setenv("VESKA_SYSTEM_DIR", VESKA_SYSTEM_DIR_BUILD, 1);
    return ok;
}

// Nothing when the demo goes ahead; else the exit status (--help, or a
// command line it refuses: the demo takes no options).
std::optional<int> ReadCommandLine(int argc, char** argv) {
    CLI::App app{
        "Runs the libraries on emulated cards behind a private PC/SC resource manager and "
        "prints every step: readers, the holder's flow, the provider, the adapter and the "
        "secure module, the PKCS#11 module."};
    app.name("veska-demo");
    app.set_version_flag("--version", "veska-demo " VESKA_VERSION_FULL);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> status = ReadCommandLine(argc, argv)) return *status;
    // The settings of the emulated cards and the folder with the card client library.
    setenv("VKVESKA_CONFIG", demo::Fixture("vkveska.conf").c_str(), 1);
    setenv("VESKA_SYSTEM_DIR", VESKA_SYSTEM_DIR_BUILD, 1);
    std::unique_ptr<testbench::Bench> bench = StartBench();
    if (bench == nullptr) return 1;
    std::printf("Private PC/SC resource manager: %s\n", bench->SocketPath().c_str());
    demo::ShowReaders(*bench);
    bool ok = demo::RunHolderFlow();
    ok = RunLibraryFlows() && ok;
    ok = demo::RunPkcs11Flow() && ok;
    std::printf("\n%s\n", ok ? "Demo finished: every step worked." : "Demo FAILED.");
    return ok ? 0 : 1;
}
