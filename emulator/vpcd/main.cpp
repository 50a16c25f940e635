// SPDX-License-Identifier: Apache-2.0
// veska-card-emu --port N --profile FILE [--host ADDRESS] [--absent]: one
// emulated card behind the virtual reader of a pcscd (docs/card-emulator.md).
#include <CLI/CLI.hpp>
#include <csignal>
#include <cstdio>

#include "emulator/vpcd/EmulatorProgram.h"
#include "veska_version.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void AddOptions(CLI::App& app, vpcd::Options& options) {
    app.add_option("--port", options.port, "TCP port of the virtual reader")
        ->required()
        ->check(CLI::Range(1, 65535));
    app.add_option("--profile", options.profile, "card profile file (.ini)")->required();
    app.add_option("--host", options.host, "address of the virtual reader")->capture_default_str();
    app.add_flag("--absent", options.absent, "start with the card out of the reader");
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "Plays one emulated card behind the virtual reader of a pcscd, steered through lines "
        "on its input (insert, remove, quit, faults: docs/card-emulator.md)."};
    app.name("veska-card-emu");
    app.set_version_flag("--version", "veska-card-emu " VESKA_VERSION_FULL);
    vpcd::Options options;
    AddOptions(app, options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    // A reader or a test bench that went away must not kill us mid-write.
    std::signal(SIGPIPE, SIG_IGN);
    std::string error;
    auto card = emu::CardEmulator::Load(options.profile, &error);
    if (!card) {
        std::fprintf(stderr, "veska-card-emu: %s\n", error.c_str());
        return kExitFailure;
    }
    return vpcd::EmulatorProgram(std::move(options), std::move(card)).Run();
}
