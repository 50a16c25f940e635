// The demo: a private PC/SC resource manager with emulated cards, and the
// card access library at work on them.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "DemoSteps.h"
#include "testbench/Bench.h"

namespace {

// Plain reader 0 holds a 300-family card, reader 1 stays empty, the two
// tokens carry the 950 and the 900 mark.
const char* const kCards[] = {"card300.ini", nullptr, "card600-950.ini", "card600-900.ini"};

std::unique_ptr<bench::Bench> StartBench() {
    std::string error;
    std::unique_ptr<bench::Bench> bench = bench::Bench::Start(&error);
    if (bench == nullptr) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return nullptr;
    }
    for (int slot = 0; slot < bench::Bench::kSlots; ++slot) {
        if (kCards[slot] == nullptr) continue;
        if (!bench->Insert(slot, demo::Fixture(kCards[slot]), &error)) {
            std::fprintf(stderr, "cannot insert %s: %s\n", kCards[slot], error.c_str());
            return nullptr;
        }
    }
    return bench;
}

}  // namespace

int main() {
    // The settings of the emulated cards and the folder with the card client library.
    setenv("VKVESKA_CONFIG", demo::Fixture("vkveska.conf").c_str(), 1);
    setenv("VESKA_SYSTEM_DIR", VESKA_SYSTEM_DIR_BUILD, 1);
    std::unique_ptr<bench::Bench> bench = StartBench();
    if (bench == nullptr) return 1;
    std::printf("Private PC/SC resource manager: %s\n", bench->SocketPath().c_str());
    demo::ShowReaders(*bench);
    bool ok = demo::RunHolderFlow();
    ok = demo::PrepareProviderFolder() && demo::RunProviderFlow() && ok;
    ok = demo::RunAdapterFlow() && ok;
    demo::RemoveProviderFolder();
    ok = demo::RunSecureModuleFlow() && ok;
    std::printf("\n%s\n", ok ? "Demo finished: every step worked." : "Demo FAILED.");
    return ok ? 0 : 1;
}
