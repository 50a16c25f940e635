#include <csignal>
#include <cstdio>

#include "emulator/vpcd/EmulatorProgram.h"

int main(int argc, char** argv) {
    // A reader or a test bench that went away must not kill us mid-write.
    std::signal(SIGPIPE, SIG_IGN);
    vpcd::Options options;
    std::string error;
    if (!vpcd::ParseOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "veska-card-emu: %s\n%s\n", error.c_str(), vpcd::Usage().c_str());
        return 2;
    }
    auto card = emu::CardEmulator::Load(options.profile, &error);
    if (!card) {
        std::fprintf(stderr, "veska-card-emu: %s\n", error.c_str());
        return 1;
    }
    return vpcd::EmulatorProgram(std::move(options), std::move(card)).Run();
}
