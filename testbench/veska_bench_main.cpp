// SPDX-License-Identifier: Apache-2.0
// veska-bench: runs a test bench by hand, or a command against one.
//
//   veska-bench [PROFILE...] [-- COMMAND [ARGUMENTS...]]
//
// Starts a bench and inserts the profiles into slots 0, 1, ... in order ("-" leaves a slot empty;
// a profile is a file or the name of one of the build's fixture profiles). Without profiles slot 0
// holds a 300-family card and slot 2 a token with the 950 mark.
//
// With a command it runs the command with the bench's settings in its environment and ends with
// its exit status. Without one it prints the socket path for PC/SC clients, the reader names and
// the card access library's settings, and runs until its input closes or it gets SIGINT/SIGTERM.
// Lines on its input drive the cards:
//   insert N FILE    put the card of profile FILE into slot N (restarting its emulator)
//   remove N         take the card out of slot N
//   reinsert N       put the card taken out of slot N back
//   N LINE           send LINE to the emulator of slot N (script ..., chain ..., history, ...)
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include "testbench/Bench.h"
#include "testbench/ChildProcess.h"
#include "veska_version.h"

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitCannotRun = 127;

constexpr const char* kDescription =
    "Starts a private pcscd with four virtual readers and inserts the card profiles into slots "
    "0, 1, ... in order (\"-\" leaves a slot empty; without profiles a 300-family card in slot 0 "
    "and a token in slot 2). With a command after --, runs it with the bench's settings in its "
    "environment and ends with its exit status. Without one, prints the socket path for PC/SC "
    "clients, the reader names and the settings, and runs until its input closes or it gets "
    "SIGINT or SIGTERM.\n"
    "Input lines: insert N FILE | remove N | reinsert N | N CONTROL-LINE";

// Slot 0 holds a 300-family card, slot 2 a token, unless profiles are named.
const char* const kDefaultCards[testbench::Bench::kSlots] = {"card300.ini", nullptr,
                                                             "card600-950.ini", nullptr};

using Profiles = std::vector<std::string>;

struct CommandLine {
    Profiles profiles;
    std::vector<std::string> command;  // what follows "--"
};

// The command line, or the exit status when the program ends here (--help, or
// a command line it refuses).
std::variant<CommandLine, int> ReadCommandLine(int argc, char** argv) {
    CLI::App app{kDescription};
    app.name("veska-bench");
    app.set_version_flag("--version", "veska-bench " VESKA_VERSION_FULL);
    CommandLine line;
    app.add_option("profiles", line.profiles,
                   "card profiles (.ini files or fixture profile names) for slots 0 to 3, or -");
    int own = 1;
    while (own < argc && std::string(argv[own]) != "--") ++own;
    line.command.assign(argv + std::min(own + 1, argc), argv + argc);
    try {
        app.parse(own, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    if (line.profiles.size() > testbench::Bench::kSlots) {
        std::cerr << "veska-bench: at most " << testbench::Bench::kSlots << " profiles\n"
                  << app.help();
        return kExitUsage;
    }
    return line;
}

std::string FixtureDir() {
    const char* dir = std::getenv("VESKA_FIXTURE_DIR");
    return dir != nullptr ? dir : VESKA_FIXTURE_DIR;
}

// A profile named on the command line: a file, or the name of a fixture profile.
std::string ProfilePath(const std::string& profile) {
    if (std::filesystem::exists(profile)) return profile;
    return FixtureDir() + "/" + profile;
}

// The profile file of each slot; empty for a slot that stays empty.
std::vector<std::string> SlotProfiles(const Profiles& profiles) {
    std::vector<std::string> slots(testbench::Bench::kSlots);
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        const auto index = static_cast<std::size_t>(slot);
        if (profiles.empty()) {
            if (kDefaultCards[slot] != nullptr)
                slots[slot] = FixtureDir() + "/" + kDefaultCards[slot];
        } else if (index < profiles.size() && profiles[index] != "-") {
            slots[slot] = ProfilePath(profiles[index]);
        }
    }
    return slots;
}

// The settings the card access library needs for the emulated cards, unless
// the caller chose its own.
void SetCardLibraryEnvironment() {
    setenv("VKVESKA_CONFIG", (FixtureDir() + "/vkveska.conf").c_str(), 0);
    setenv("VESKA_SYSTEM_DIR", VESKA_SYSTEM_DIR_BUILD, 0);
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

void PrintReport(testbench::Bench& bench, const std::vector<std::string>& slots) {
    Say("PCSCLITE_CSOCK_NAME=" + bench.SocketPath());
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        Say("slot " + std::to_string(slot) + ": \"" + bench.ReaderName(slot) + "\" " +
            (slots[slot].empty() ? std::string("empty") : "card " + slots[slot]));
    }
    for (const char* name : {"VKVESKA_CONFIG", "VESKA_SYSTEM_DIR"}) {
        Say(std::string(name) + "=" + std::getenv(name));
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

// Runs the command with the stop signals it would have had and returns its
// exit status (128 + the signal that ended it). The bench stays until it ends.
int RunCommand(const std::vector<std::string>& command, const sigset_t& stop) {
    const pid_t child = fork();
    if (child == 0) {
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        std::fprintf(stderr, "veska-bench: cannot run %s\n", argv[0]);
        _exit(kExitCannotRun);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0) return kExitCannotRun;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
    const std::variant<CommandLine, int> commandLine = ReadCommandLine(argc, argv);
    if (const int* status = std::get_if<int>(&commandLine)) return *status;
    const CommandLine& line = std::get<CommandLine>(commandLine);
    // Blocked before any child starts (children unblock them again), taken from a descriptor.
    sigset_t stop = testbench::BlockStopSignals();
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);

    std::string error;
    auto bench = testbench::Bench::Start(&error);
    if (!bench) {
        std::cerr << "veska-bench: " << error << "\n";
        return kExitFailure;
    }
    const std::vector<std::string> slots = SlotProfiles(line.profiles);
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        if (!slots[slot].empty() && !bench->Insert(slot, slots[slot], &error)) {
            std::cerr << "veska-bench: slot " << slot << ": " << error << "\n";
            return kExitFailure;
        }
    }
    setenv("PCSCLITE_CSOCK_NAME", bench->SocketPath().c_str(), 1);
    SetCardLibraryEnvironment();
    if (!line.command.empty()) return RunCommand(line.command, stop);
    PrintReport(*bench, slots);
    Serve(*bench, signals);
    return 0;
}
