// SPDX-License-Identifier: Apache-2.0
#include "testbench/Bench.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "testbench/ChildProcess.h"
#include "testbench/ClientLink.h"
#include "testbench/FreePorts.h"
#include "testbench/ReaderWatch.h"

#ifndef VESKA_CARD_EMU_PATH
#define VESKA_CARD_EMU_PATH ""
#endif

namespace testbench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

constexpr const char* kPcscd = "/usr/sbin/pcscd";
constexpr const char* kVpcdDriver = "/usr/lib/pcsc/drivers/serial/libifdvpcd.so";
constexpr const char* kUnshare = "/usr/bin/unshare";
constexpr const char* kShell = "/bin/sh";
constexpr const char* kDaemonRunDirectory = "/run/pcscd";
constexpr const char* kEmulatorHost = "127.0.0.1";

// One reader.conf entry gives two readers: "<name> 00 00" on its port, "<name> 00 01" on the
// next one.
constexpr const char* kReaderEntries[] = {"Veska Virtual Reader", "Veska Q Fob"};
constexpr int kSlotsPerEntry = 2;
// Ties this table to the header: 2 entries with 2 slots each make the 4 slots by which ports_ and
// slots_ are sized. A new entry without a larger kSlots stops the build.
static_assert(std::size(kReaderEntries) * kSlotsPerEntry == Bench::kSlots);

constexpr int kLaunchAttempts = 3;  // a port taken between choosing it and pcscd binding it
constexpr seconds kDaemonDeadline(10);
// Counted from the moment the watch on the socket is open, so one launch attempt may wait 10
// seconds for the socket and then 3 more for the readers.
constexpr seconds kReadersAfterSocket(3);
constexpr seconds kCardDeadline(10);
constexpr seconds kEmulatorAnswer(10);
constexpr seconds kDaemonStopGrace(5);
// Spent up to twice per emulator: once after its input is closed, and again as the grace given to
// Stop.
constexpr seconds kEmulatorStopGrace(2);

struct Requirement {
    const char* path;
    const char* package;
};
constexpr Requirement kRequirements[] = {
    {kPcscd, "pcscd"},
    {kVpcdDriver, "vsmartcard-vpcd"},
    {kUnshare, "util-linux"},
    {"/usr/bin/mount", "mount"},
};

// Unset, empty and "0" mean off; anything else, even "no", means on. It adds --debug to pcscd's
// command line and makes the destructor keep the run directory with its logs.
bool DebugRequested() {
    const char* value = getenv("VESKA_BENCH_DEBUG");
    return value != nullptr && *value != '\0' && std::string(value) != "0";
}

// Stops at the first missing file. Root is checked last, so an ordinary user still learns about a
// missing package first.
bool CheckRequirements(std::string* error) {
    for (const Requirement& requirement : kRequirements) {
        if (access(requirement.path, F_OK) != 0) {
            *error = std::string(requirement.path) + " is missing: install the Debian package " +
                     requirement.package;
            return false;
        }
    }
    if (geteuid() != 0) {
        *error = "the bench needs root: it gives pcscd a private /run/pcscd in a mount namespace";
        return false;
    }
    return true;
}

// A fresh folder under $TMPDIR (default /tmp), readable for clients of other users.
bool CreateRunDirectory(std::string* path, std::string* error) {
    const char* base = getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/veska-bench.XXXXXX";
    // mkdtemp writes the final name over the X's in place, so pattern holds the real path
    // afterwards. It creates the folder with mode 0700, hence the chmod for other users.
    if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0755) != 0) {
        *error = "cannot create the run directory " + pattern + ": " + strerror(errno);
        return false;
    }
    *path = pattern;
    return true;
}

// The vpcd driver keeps its state per slot number in globals: two entries served by one loaded
// copy would share their sockets. Every entry after the first gets a copy of the driver of its
// own, which the loader keeps apart by its file.
bool PrepareDrivers(const std::string& runDirectory, std::vector<std::string>* drivers,
                    std::string* error) {
    struct statvfs fileSystem = {};
    // pcscd loads the copied driver from this folder as a shared library, which a noexec mount
    // refuses. If statvfs itself fails, the check is skipped.
    if (statvfs(runDirectory.c_str(), &fileSystem) == 0 && (fileSystem.f_flag & ST_NOEXEC)) {
        *error = runDirectory + " lies on a noexec file system: set TMPDIR to another folder";
        return false;
    }
    // The list runs parallel to kReaderEntries: entry 0 uses the installed driver, entry 1 gets
    // libifdvpcd-1.so. ReaderConf indexes both by the same number.
    drivers->assign(1, kVpcdDriver);
    for (std::size_t entry = 1; entry < std::size(kReaderEntries); ++entry) {
        const std::string copy = runDirectory + "/libifdvpcd-" + std::to_string(entry) + ".so";
        std::error_code failure;
        // Overwriting matters because a second launch attempt prepares the drivers again in the
        // same run directory.
        std::filesystem::copy_file(kVpcdDriver, copy,
                                   std::filesystem::copy_options::overwrite_existing, failure);
        if (failure) {
            *error = "cannot copy the vpcd driver to " + copy + ": " + failure.message();
            return false;
        }
        drivers->push_back(copy);
    }
    return true;
}

// ports holds one port per slot, pair by pair, but only the first of each pair is written. With
// ports 5000, 5001, 6000, 6001, entry 1 reads ports[1 * 2] and gets 6000; its second reader uses
// 6001.
std::string ReaderConf(const std::vector<std::uint16_t>& ports,
                       const std::vector<std::string>& drivers) {
    std::string conf;
    for (std::size_t entry = 0; entry < std::size(kReaderEntries); ++entry) {
        const std::string port = std::to_string(ports[entry * kSlotsPerEntry]);
        conf += std::string("FRIENDLYNAME \"") + kReaderEntries[entry] + "\"\n";
        conf += "DEVICENAME /dev/null:" + port + "\n";
        conf += "LIBPATH " + drivers[entry] + "\n";
        conf += "CHANNELID " + port + "\n\n";
    }
    return conf;
}

bool WriteFile(const std::string& path, const std::string& text, std::string* error) {
    std::ofstream out(path, std::ios::trunc);
    out << text;
    // Closing before the test flushes the buffer, so a write that fails only then, as on a full
    // disk, is still noticed.
    out.close();
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// pcscd in a mount namespace of its own, where the run directory is bound on /run/pcscd: it
// neither sees nor disturbs a system pcscd. Without --fork, unshare and sh exec in place, so the
// child's process is pcscd itself.
std::vector<std::string> DaemonCommand(const std::string& runDirectory) {
    // sh takes "veska-bench" as $0 and the run directory as $1; after the shift, "$@" is pcscd
    // with its options. The && keeps pcscd from starting on the shared /run/pcscd when the bind
    // mount fails.
    const std::string script =
        std::string("d=$1; shift; mount --bind \"$d\" ") + kDaemonRunDirectory + " && exec \"$@\"";
    std::vector<std::string> command = {kUnshare,
                                        "--mount",
                                        kShell,
                                        "-c",
                                        script,
                                        "veska-bench",
                                        runDirectory,
                                        kPcscd,
                                        "--foreground",
                                        "--config",
                                        runDirectory + "/reader.conf"};
    if (DebugRequested()) command.push_back("--debug");
    return command;
}

bool ValidSlot(int slot, std::string* error) {
    if (slot >= 0 && slot < Bench::kSlots) return true;
    if (error) *error = "no slot " + std::to_string(slot);
    return false;
}

// Callers of the public methods may pass a null error. The launch steps write *error directly, so
// Start and RestartService hand them a local string instead.
void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// An emulator answers each control line with one line: "ok[ text]" or "err[ text]".
bool ParseAnswer(const std::string& answer, std::string* reply) {
    struct Outcome {
        std::string_view word;
        bool success;
    };
    static constexpr Outcome kOutcomes[] = {{"ok", true}, {"err", false}};
    for (const Outcome& outcome : kOutcomes) {
        const std::string_view text(answer);
        if (!text.starts_with(outcome.word)) continue;
        const std::string_view rest = text.substr(outcome.word.size());
        // The word must be the whole answer or be followed by a space: "okay" begins with "ok" but
        // leaves "ay", so it ends up as an unexpected answer.
        if (!rest.empty() && rest.front() != ' ') continue;
        // "ok 12" gives the reply "12"; a bare "ok" empties the reply.
        if (reply) reply->assign(rest.empty() ? rest : rest.substr(1));
        return outcome.success;
    }
    if (reply) *reply = "unexpected answer \"" + answer + "\"";
    return false;
}

}  // namespace

// The mutex guards the other two fields and is held through the waits as well, so calls on one
// slot queue up while other slots go on. An emulator may be present with cardIn false: that is the
// state after Remove.
struct Bench::Slot {
    std::mutex mutex;
    bool cardIn = false;  // the emulator's card is in the reader
    std::unique_ptr<ChildProcess> emulator;
};

Bench::Bench() {
    // Filled before Launch runs, because the destructor locks every slot even when the start
    // failed early.
    for (auto& slot : slots_) slot = std::make_unique<Slot>();
}

std::unique_ptr<Bench> Bench::Start(std::string* error) {
    std::string reason;
    std::unique_ptr<Bench> bench(new Bench);
    if (!bench->Launch(&reason)) {
        SetError(error, reason);
        return nullptr;  // the destructor takes down whatever was started
    }
    return bench;
}

// The run directory goes last, since the daemon's socket and the logs lie in it. Every step copes
// with a start that stopped halfway: no emulator, not registered, no daemon or no directory.
Bench::~Bench() {
    for (auto& slot : slots_) {
        std::lock_guard<std::mutex> lock(slot->mutex);
        StopEmulator(*slot);
    }
    if (registered_) client_link::Unregister(socketPath_);
    StopDaemon();
    if (!runDirectory_.empty() && !DebugRequested()) {
        std::error_code ignored;
        std::filesystem::remove_all(runDirectory_, ignored);
    }
}

// Slot 2 gives entry 2 / 2 = 1 and reader 2 % 2 = 0, so "Veska Q Fob 00 00". The result must match
// pcscd's listing, as the waits look readers up by it. An invalid slot gives an empty name.
std::string Bench::ReaderName(int slot) const {
    if (!ValidSlot(slot, nullptr)) return std::string();
    return std::string(kReaderEntries[slot / kSlotsPerEntry]) + " 00 0" +
           std::to_string(slot % kSlotsPerEntry);
}

std::uint16_t Bench::Port(int slot) const { return ValidSlot(slot, nullptr) ? ports_[slot] : 0; }

// Read again for every emulator start, so a changed VESKA_CARD_EMU applies from the next Insert.
std::string Bench::EmulatorPath() {
    const char* configured = getenv("VESKA_CARD_EMU");
    if (configured != nullptr && *configured != '\0') return configured;
    return VESKA_CARD_EMU_PATH;
}

void Bench::MakeCurrent() { client_link::MakeCurrent(socketPath_); }

// Directory and socket path are set once and shared by all attempts; ports, driver copies and
// reader.conf are made anew in each.
bool Bench::Launch(std::string* error) {
    if (!CheckRequirements(error) || !CreateRunDirectory(&runDirectory_, error)) return false;
    socketPath_ = runDirectory_ + "/pcscd.comm";
    if (!client_link::Register(socketPath_, error)) return false;
    registered_ = true;
    for (int attempt = 1; attempt <= kLaunchAttempts; ++attempt) {
        if (LaunchDaemon(error) && WaitForDaemon(error)) return true;
        // Must be read before StopDaemon clears daemon_. A pcscd that ended by itself is not
        // retried, while a failure before it was spawned leaves daemon_ null and counts as not
        // ended, so it is.
        const bool ended = daemon_ != nullptr && !daemon_->Running();
        const std::string log = DaemonLogTail();
        StopDaemon();
        // Readers missing from a running daemon mean a port was taken meanwhile: try new ones.
        if (ended || attempt == kLaunchAttempts) {
            *error = "pcscd of the bench did not start: " + *error + log;
            return false;
        }
    }
    return false;
}

// Only Launch comes through here. RestartService goes straight to SpawnDaemon, keeping ports and
// reader.conf so that running emulators find their readers again.
bool Bench::LaunchDaemon(std::string* error) {
    std::vector<std::uint16_t> ports;
    // Asks for 4 / 2 = 2 pairs, one per reader entry. The copy into ports_ has room for kSlots
    // ports and no more.
    if (!FindFreePortPairs(kSlots / kSlotsPerEntry, &ports, error)) return false;
    std::copy(ports.begin(), ports.end(), ports_.begin());
    std::vector<std::string> drivers;
    if (!PrepareDrivers(runDirectory_, &drivers, error) ||
        !WriteFile(runDirectory_ + "/reader.conf", ReaderConf(ports, drivers), error)) {
        return false;
    }
    return SpawnDaemon(error);
}

bool Bench::SpawnDaemon(std::string* error) {
    // Left behind by an earlier attempt that had to be killed: pcscd would take them for a
    // running daemon.
    unlink(socketPath_.c_str());
    unlink((runDirectory_ + "/pcscd.pid").c_str());
    // The bind mount needs an existing target, and this runs before the child has its own
    // namespace. A folder that is already there is fine.
    if (mkdir(kDaemonRunDirectory, 0755) != 0 && errno != EEXIST) {
        *error = std::string("cannot create /run/pcscd: ") + strerror(errno);
        return false;
    }
    ChildProcess::Options options;
    options.argv = DaemonCommand(runDirectory_);
    options.logPath = runDirectory_ + "/pcscd.log";
    daemon_ = ChildProcess::Spawn(options, error);
    return daemon_ != nullptr;
}

// Needs a spawned daemon_, which it dereferences; callers therefore run it only after SpawnDaemon
// succeeded.
bool Bench::WaitForDaemon(std::string* error) {
    auto watch = ReaderWatch::Open(
        socketPath_, Clock::now() + kDaemonDeadline, [this] { return daemon_->Running(); }, error);
    if (!watch) {
        // A dead daemon is the real cause, so this text replaces whatever the watch reported.
        if (!daemon_->Running()) *error = "pcscd ended at once";
        return false;
    }
    std::vector<std::string> names;
    for (int slot = 0; slot < kSlots; ++slot) names.push_back(ReaderName(slot));
    return watch->WaitForReaders(names, Clock::now() + kReadersAfterSocket, error);
}

// Does nothing without a daemon, so it can be called after any failed step or twice in a row.
void Bench::StopDaemon() {
    if (daemon_) daemon_->Stop(kDaemonStopGrace);
    daemon_.reset();
}

void Bench::StopService() { StopDaemon(); }

bool Bench::RestartService(std::string* error) {
    StopDaemon();
    std::string reason;
    if (!SpawnDaemon(&reason) || !WaitForDaemon(&reason)) {
        SetError(error, "pcscd of the bench did not start again: " + reason + DaemonLogTail());
        return false;
    }
    // The emulators find the readers again by themselves (same ports).
    for (int slot = 0; slot < kSlots; ++slot) {
        Slot& state = *slots_[slot];
        std::lock_guard<std::mutex> lock(state.mutex);
        // Slots whose card was removed or ejected are skipped, since waiting for them would run
        // into the deadline.
        if (state.cardIn && !WaitForCard(slot, true, error)) return false;
    }
    return true;
}

std::string Bench::DaemonLogTail() const {
    return runDirectory_.empty() ? std::string() : LogTail(runDirectory_ + "/pcscd.log");
}

bool Bench::Insert(int slot, const std::string& profilePath, std::string* error) {
    if (!ValidSlot(slot, error)) return false;
    // Checked before the old emulator is touched, so a mistyped path leaves the present card in
    // place.
    if (access(profilePath.c_str(), R_OK) != 0) {
        SetError(error, "cannot read card profile " + profilePath + ": " + strerror(errno));
        return false;
    }
    Slot& state = *slots_[slot];
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.emulator) {
        // Let pcscd see the old card go, or it would never notice the new one arrive.
        StopEmulator(state);
        if (!WaitForCard(slot, false, error)) return false;
    }
    // Stays false until the new emulator is ready, so after a failed start RestartService does not
    // wait for a card that never came.
    state.cardIn = false;
    if (!StartEmulator(slot, profilePath, error)) return false;
    state.cardIn = true;
    if (WaitForCard(slot, true, error)) return true;
    if (error) *error += LogTail(state.emulator->LogPath());
    return false;
}

bool Bench::StartEmulator(int slot, const std::string& profilePath, std::string* error) {
    const std::string program = EmulatorPath();
    if (program.empty() || access(program.c_str(), X_OK) != 0) {
        SetError(error, "card emulator \"" + program +
                            "\" not found: build target veska-card-emu or set VESKA_CARD_EMU");
        return false;
    }
    ChildProcess::Options options;
    options.argv = {program,
                    "--port",
                    std::to_string(ports_[slot]),
                    "--profile",
                    std::filesystem::absolute(profilePath).string(),
                    "--host",
                    kEmulatorHost};
    options.talk = true;
    options.logPath = runDirectory_ + "/emulator-" + std::to_string(slot) + ".log";
    std::string reason;
    Slot& state = *slots_[slot];
    state.emulator = ChildProcess::Spawn(options, &reason);
    if (!state.emulator) {
        SetError(error, reason);
        return false;
    }
    std::string line;
    // The "ready" line has to be consumed here, or SendControl would take it for the answer to its
    // first line.
    if (state.emulator->ReadLine(&line, kEmulatorAnswer) && line == "ready") return true;
    SetError(error, "card emulator of slot " + std::to_string(slot) + " did not get ready" +
                        (line.empty() ? std::string() : " (said \"" + line + "\")") +
                        LogTail(options.logPath));
    StopEmulator(state);
    return false;
}

// The caller holds the slot's mutex and updates cardIn itself.
void Bench::StopEmulator(Slot& slot) {
    if (!slot.emulator) return;
    slot.emulator->CloseInput();  // end of input ends the emulator
    if (!slot.emulator->WaitForExit(kEmulatorStopGrace)) slot.emulator->Stop(kEmulatorStopGrace);
    slot.emulator.reset();
}

// A context of its own for every wait: one made before a service restart would still talk to the
// daemon that was stopped.
bool Bench::WaitForCard(int slot, bool present, std::string* error) {
    // One deadline covers both opening the watch and waiting for the card, 10 seconds together.
    const auto deadline = Clock::now() + kCardDeadline;
    std::string reason;
    auto watch = ReaderWatch::Open(socketPath_, deadline, &reason);
    if (watch && watch->WaitForCard(ReaderName(slot), present, deadline, &reason)) return true;
    SetError(error, reason);
    return false;
}

bool Bench::Remove(int slot, std::string* error) {
    if (!ValidSlot(slot, error)) return false;
    Slot& state = *slots_[slot];
    std::lock_guard<std::mutex> lock(state.mutex);
    std::string reply;
    if (!SendControl(state, "remove", &reply)) {
        SetError(error, "remove: " + reply);
        return false;
    }
    // Set once the emulator has agreed, before the wait, so it follows the emulator even if pcscd
    // is slow to show the change.
    state.cardIn = false;
    return WaitForCard(slot, false, error);
}

bool Bench::Eject(int slot, std::string* error) {
    if (!ValidSlot(slot, error)) return false;
    Slot& state = *slots_[slot];
    std::lock_guard<std::mutex> lock(state.mutex);
    // With no emulator there is no card to take out, so this succeeds without asking pcscd. One
    // that died by itself is still held here and gets cleared below.
    if (!state.emulator) return true;
    StopEmulator(state);
    state.cardIn = false;
    return WaitForCard(slot, false, error);
}

// Works only while the emulator left by Remove still runs; after Eject there is none, and
// SendControl reports that.
bool Bench::Reinsert(int slot, std::string* error) {
    if (!ValidSlot(slot, error)) return false;
    Slot& state = *slots_[slot];
    std::lock_guard<std::mutex> lock(state.mutex);
    std::string reply;
    if (!SendControl(state, "insert", &reply)) {
        SetError(error, "insert: " + reply);
        return false;
    }
    state.cardIn = true;
    return WaitForCard(slot, true, error);
}

// Passes the line on as it is. A "remove" or "insert" sent this way neither updates cardIn nor
// waits for the reader; Remove and Reinsert do both.
bool Bench::Control(int slot, const std::string& line, std::string* reply) {
    if (!ValidSlot(slot, reply)) return false;
    Slot& state = *slots_[slot];
    std::lock_guard<std::mutex> lock(state.mutex);
    return SendControl(state, line, reply);
}

bool Bench::HasEmulator(int slot) {
    if (!ValidSlot(slot, nullptr)) return false;
    Slot& state = *slots_[slot];
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.emulator != nullptr && state.emulator->Running();
}

// The caller holds the slot's mutex, which keeps each line paired with its own answer.
bool Bench::SendControl(Slot& slot, const std::string& line, std::string* reply) {
    if (!slot.emulator || !slot.emulator->Running()) {
        SetError(reply, "no card emulator runs in this slot");
        return false;
    }
    // A line break inside would reach the emulator as two lines with two answers, and later calls
    // would read the answer of the one before.
    if (line.find_first_of("\r\n") != std::string::npos) {
        SetError(reply, "a control line is one line");
        return false;
    }
    std::string answer;
    if (!slot.emulator->WriteLine(line) || !slot.emulator->ReadLine(&answer, kEmulatorAnswer)) {
        SetError(reply, "no answer from the card emulator" + LogTail(slot.emulator->LogPath()));
        return false;
    }
    // Otherwise "ok\r" would leave "\r" after the word and be refused by ParseAnswer.
    if (!answer.empty() && answer.back() == '\r') answer.pop_back();
    return ParseAnswer(answer, reply);
}

}  // namespace testbench
