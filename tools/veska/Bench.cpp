// veska bench: a private PC/SC service with emulated cards, for trying the
// tool without hardware.
#include "testbench/Bench.h"

#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Commands.h"
#include "testbench/ChildProcess.h"

namespace veska_cli {

namespace {

// Slot 0 holds a 300-family card, slot 2 a token, unless profiles are named.
const char* const kDefaultCards[] = {"card300.ini", nullptr, "card600-950.ini", nullptr};

// A directory in the environment wins over the one built into the tool, so an installed tool can
// be pointed at other fixtures without a rebuild.
std::string FixtureDir() {
    const char* dir = std::getenv("VESKA_FIXTURE_DIR");
    return dir != nullptr ? dir : VESKA_FIXTURE_DIR;
}

// A profile named by the user: a path, or the name of a fixture profile.
std::string ProfilePath(const std::string& profile) {
    // The path is tried first, relative to the working directory, so a local file hides a fixture
    // of the same name. A name found in neither place is not refused here; it shows up when
    // RunBench inserts the card.
    if (std::filesystem::exists(profile)) return profile;
    return FixtureDir() + "/" + profile;
}

// One entry a slot, where an empty string means an empty reader. Naming even one profile drops all
// the defaults: {"-", "a.ini"} leaves slot 0 empty, puts a.ini in slot 1 and leaves slots 2 and 3
// empty.
std::vector<std::string> SlotProfiles(const std::vector<std::string>& profiles) {
    std::vector<std::string> slots(testbench::Bench::kSlots);
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        if (profiles.empty()) {
            if (kDefaultCards[slot] != nullptr)
                slots[slot] = FixtureDir() + "/" + kDefaultCards[slot];
        } else if (static_cast<std::size_t>(slot) < profiles.size() && profiles[slot] != "-") {
            slots[slot] = ProfilePath(profiles[slot]);
        }
    }
    return slots;
}

// The settings the card access library needs for the emulated cards.
void SetBenchEnvironment(const testbench::Bench& bench) {
    // Replaced even when already set, or the library would talk to the system's own service
    // instead of the bench. The two settings below keep a value the caller has set.
    setenv("PCSCLITE_CSOCK_NAME", bench.SocketPath().c_str(), 1);
    if (std::getenv("VKVESKA_CONFIG") == nullptr) {
        setenv("VKVESKA_CONFIG", (FixtureDir() + "/vkveska.conf").c_str(), 1);
    }
    if (std::getenv("VESKA_SYSTEM_DIR") == nullptr) {
        setenv("VESKA_SYSTEM_DIR", VESKA_SYSTEM_DIR_BUILD, 1);
    }
}

// Must follow SetBenchEnvironment, which makes sure that the three variables exist. They are read
// back, not computed again, so a value the caller set is the one reported.
Record BenchRecord(const testbench::Bench& bench, const std::vector<std::string>& slots) {
    RecordList readers;
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        Record reader;
        reader.Add("name", bench.ReaderName(slot));
        reader.Add("card", slots[slot].empty() ? std::string("-") : slots[slot]);
        readers.push_back(std::move(reader));
    }
    Record record;
    record.Add("PCSCLITE_CSOCK_NAME", std::getenv("PCSCLITE_CSOCK_NAME"));
    record.Add("VKVESKA_CONFIG", std::getenv("VKVESKA_CONFIG"));
    record.Add("VESKA_SYSTEM_DIR", std::getenv("VESKA_SYSTEM_DIR"));
    record.Add("readers", std::move(readers));
    return record;
}

// Gives the status the way a shell does: the command's own exit code, 128 plus the signal that
// ended it (SIGTERM, 15, gives 143), or 127 when it could not be started. The command must have at
// least one word.
int RunCommand(const std::vector<std::string>& command) {
    const pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv;
        for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when execvp failed. _exit keeps the child from running the parent's exit
        // handlers and from flushing its copy of the output buffers.
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) < 0) return 127;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Until standard input closes or a stop signal arrives.
void WaitForStop(int signals) {
    pollfd watched[2] = {{STDIN_FILENO, POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        // An interrupted poll leaves nothing to read in revents, so the wait starts again.
        if (poll(watched, 2, -1) < 0) continue;
        if (watched[1].revents & POLLIN) return;
        if (watched[0].revents & (POLLIN | POLLHUP)) {
            char buffer[256];
            // Input is read only to be thrown away. A hang-up can arrive with bytes still in the
            // pipe, so the end is taken from read, not from POLLHUP.
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) return;
        }
    }
}

}  // namespace

Outcome RunBench(const std::vector<std::string>& profiles, const std::vector<std::string>& command,
                 const Printer& printer, int* status) {
    if (profiles.size() > testbench::Bench::kSlots) {
        return ToolFailure(Exit::kUsage, "at most 4 cards, one a reader");
    }
    // signalfd delivers only signals that are blocked; unblocked, they would end the process
    // before WaitForStop saw them.
    sigset_t stop = testbench::BlockStopSignals();
    std::string error;
    std::unique_ptr<testbench::Bench> bench = testbench::Bench::Start(&error);
    if (!bench) return ToolFailure(Exit::kCard, "cannot start the test bench: " + error);
    const std::vector<std::string> slots = SlotProfiles(profiles);
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        if (!slots[slot].empty() && !bench->Insert(slot, slots[slot], &error)) {
            return ToolFailure(Exit::kIo, "cannot insert " + slots[slot] + ": " + error);
        }
    }
    SetBenchEnvironment(*bench);
    if (!command.empty()) {
        // A blocked signal stays blocked across fork and exec, so without this the command could
        // not be stopped with Ctrl-C.
        sigprocmask(SIG_UNBLOCK, &stop, nullptr);
        *status = RunCommand(command);
        return {};
    }
    // Printed once all the cards are in and before the wait, so whoever reads the record can use
    // the readers at once.
    printer.Print(BenchRecord(*bench, slots));
    const int signals = signalfd(-1, &stop, SFD_CLOEXEC);
    WaitForStop(signals);
    close(signals);
    *status = 0;
    return {};
}

}  // namespace veska_cli
