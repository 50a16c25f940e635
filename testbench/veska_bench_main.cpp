// veska-bench: runs a test bench by hand.
//
//   veska-bench [PROFILE...]
//
// Starts a bench, inserts the profiles into slots 0, 1, ... in order ("-" leaves a slot empty),
// prints the socket path for PC/SC clients and the reader names, and runs until its input closes or
// it gets SIGINT/SIGTERM. Lines on its input drive the cards:
//   insert N FILE    put the card of profile FILE into slot N (restarting its emulator)
//   remove N         take the card out of slot N
//   reinsert N       put the card taken out of slot N back
//   N LINE           send LINE to the emulator of slot N (script ..., chain ..., history, ...)
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "testbench/Bench.h"
#include "testbench/ChildProcess.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kDescription =
    "Starts a private pcscd with four virtual readers, inserts the card profiles into slots "
    "0, 1, ... in order (\"-\" leaves a slot empty), prints the socket path for PC/SC clients "
    "and the reader names, and runs until its input closes or it gets SIGINT or SIGTERM.\n"
    "Input lines: insert N FILE | remove N | reinsert N | N CONTROL-LINE";

using Profiles = std::vector<std::string>;

// The profiles of the command line, or the exit status when the program ends
// here (--help, or a command line it refuses).
std::variant<Profiles, int> ReadCommandLine(int argc, char** argv) {
    CLI::App app{kDescription};
    app.name("veska-bench");
    Profiles profiles;
    app.add_option("profiles", profiles, "card profile files (.ini) for slots 0 to 3, or -");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    if (profiles.size() > testbench::Bench::kSlots) {
        std::cerr << "veska-bench: at most " << testbench::Bench::kSlots << " profiles\n"
                  << app.help();
        return kExitUsage;
    }
    return profiles;
}

void Say(const std::string& line) {
    std::cout << line << std::endl;  // flushed: other programs wait for these lines
}

bool ParseSlot(const std::string& text, int* slot) {
    if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + testbench::Bench::kSlots)
        return false;
    *slot = text[0] - '0';
    return true;
}

void Execute(testbench::Bench& bench, const std::string& line) {
    std::istringstream words(line);
    std::string first, second;
    words >> first >> second;
    int slot = 0;
    std::string detail;
    bool done = false;
    if (first == "insert" && ParseSlot(second, &slot)) {
        std::string profile;
        std::getline(words >> std::ws, profile);
        done = bench.Insert(slot, profile, &detail);
    } else if (first == "remove" && ParseSlot(second, &slot)) {
        done = bench.Remove(slot, &detail);
    } else if (first == "reinsert" && ParseSlot(second, &slot)) {
        done = bench.Reinsert(slot, &detail);
    } else if (ParseSlot(first, &slot) && line.size() > 2) {
        done = bench.Control(slot, line.substr(2), &detail);
    } else {
        detail = "unknown command (insert N FILE | remove N | reinsert N | N CONTROL-LINE)";
    }
    Say(std::string(done ? "ok" : "err") + (detail.empty() ? "" : " " + detail));
}

// The profile given for the slot, or none when the slot stays empty.
std::optional<std::string> SlotProfile(int slot, const Profiles& profiles) {
    const auto index = static_cast<std::size_t>(slot);
    if (index >= profiles.size() || profiles[index] == "-") return std::nullopt;
    return profiles[index];
}

void PrintReaders(testbench::Bench& bench, const Profiles& profiles) {
    Say("PCSCLITE_CSOCK_NAME=" + bench.SocketPath());
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        const std::optional<std::string> profile = SlotProfile(slot, profiles);
        Say("slot " + std::to_string(slot) + ": \"" + bench.ReaderName(slot) + "\" " +
            (profile ? "card " + *profile : std::string("empty")));
    }
}

// Serves input lines until the input closes or a stop signal arrives.
void Serve(testbench::Bench& bench, int signals) {
    std::string pending;
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        if (poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents & POLLIN) return;
        if (!(watched[0].revents & (POLLIN | POLLHUP))) continue;
        char buffer[1024];
        ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) return;
        pending.append(buffer, static_cast<std::size_t>(got));
        for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (!line.empty()) Execute(bench, line);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::variant<Profiles, int> commandLine = ReadCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&commandLine)) return *status;
    const Profiles& profiles = std::get<Profiles>(commandLine);
    // Blocked before any child starts (children unblock them again), taken from a descriptor.
    sigset_t stop = testbench::BlockStopSignals();
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);

    std::string error;
    auto bench = testbench::Bench::Start(&error);
    if (!bench) {
        std::cerr << "veska-bench: " << error << "\n";
        return kExitFailure;
    }
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        const std::optional<std::string> profile = SlotProfile(slot, profiles);
        if (profile && !bench->Insert(slot, *profile, &error)) {
            std::cerr << "veska-bench: slot " << slot << ": " << error << "\n";
            return kExitFailure;
        }
    }
    PrintReaders(*bench, profiles);
    Serve(*bench, signals);
    return 0;
}
