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

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

#include "testbench/Bench.h"
#include "testbench/ChildProcess.h"

namespace {

constexpr const char* kUsage =
    "usage: veska-bench [PROFILE...]\n"
    "Starts a private pcscd with four virtual readers, inserts the card profiles into slots\n"
    "0, 1, ... in order (\"-\" leaves a slot empty) and runs until its input closes or it\n"
    "gets SIGINT or SIGTERM.\n"
    "Input lines: insert N FILE | remove N | reinsert N | N CONTROL-LINE\n";

void Say(const std::string& line) {
    std::cout << line << std::endl;  // flushed: other programs wait for these lines
}

bool ParseSlot(const std::string& text, int* slot) {
    if (text.size() != 1 || text[0] < '0' || text[0] >= '0' + bench::Bench::kSlots) return false;
    *slot = text[0] - '0';
    return true;
}

void Execute(bench::Bench& bench, const std::string& line) {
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

// The profile given for the slot, or null when the slot stays empty.
const char* SlotProfile(int slot, int argc, char** argv) {
    if (slot + 1 >= argc || std::string(argv[slot + 1]) == "-") return nullptr;
    return argv[slot + 1];
}

void PrintReaders(bench::Bench& bench, int argc, char** argv) {
    Say("PCSCLITE_CSOCK_NAME=" + bench.SocketPath());
    for (int slot = 0; slot < bench::Bench::kSlots; ++slot) {
        const char* profile = SlotProfile(slot, argc, argv);
        Say("slot " + std::to_string(slot) + ": \"" + bench.ReaderName(slot) + "\" " +
            (profile ? std::string("card ") + profile : std::string("empty")));
    }
}

// Serves input lines until the input closes or a stop signal arrives.
void Serve(bench::Bench& bench, int signals) {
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
    if (argc > 1 && (std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help")) {
        std::cout << kUsage;
        return 0;
    }
    if (argc - 1 > bench::Bench::kSlots) {
        std::cerr << "at most " << bench::Bench::kSlots << " profiles\n" << kUsage;
        return 2;
    }
    // Blocked before any child starts (children unblock them again), taken from a descriptor.
    sigset_t stop = bench::BlockStopSignals();
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);

    std::string error;
    auto bench = bench::Bench::Start(&error);
    if (!bench) {
        std::cerr << "veska-bench: " << error << "\n";
        return 1;
    }
    for (int slot = 0; slot < bench::Bench::kSlots; ++slot) {
        const char* profile = SlotProfile(slot, argc, argv);
        if (profile != nullptr && !bench->Insert(slot, profile, &error)) {
            std::cerr << "veska-bench: slot " << slot << ": " << error << "\n";
            return 1;
        }
    }
    PrintReaders(*bench, argc, argv);
    Serve(*bench, signals);
    return 0;
}
