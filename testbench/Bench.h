// SPDX-License-Identifier: Apache-2.0
// The test bench: a private PC/SC resource manager with four virtual readers whose cards are
// played by card emulator processes.
//
//   std::string error;
//   auto bench = testbench::Bench::Start(&error);
//   bench->Insert(0, "/path/card300.profile", &error);
//   // any PC/SC client of this process now sees a card in bench->ReaderName(0)
//
// Each bench runs its own pcscd in a mount namespace of its own (a private /run/pcscd), with its
// own run directory under /tmp and its own TCP ports, so benches never meet each other or a
// system pcscd. Needs root, pcscd and the vpcd reader driver.
//
// The child processes (pcscd, emulators) are tied to the thread that starts the bench and to the
// thread that inserts a card: they are killed when that thread ends. Start and use a bench from a
// thread that outlives it (the main thread of a test program).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace testbench {

class ChildProcess;

class Bench {
  public:
    static constexpr int kSlots = 4;

    // Starts pcscd with two virtual reader entries, "Veska Virtual Reader" (slots 0 and 1) and
    // "Veska Q Fob" (slots 2 and 3), points every PC/SC client of this process at it (see
    // MakeCurrent) and waits until it lists the four readers. Returns null and sets *error on
    // failure.
    static std::unique_ptr<Bench> Start(std::string* error);
    // Stops the emulators and pcscd and removes the run directory.
    ~Bench();
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // The reader's name exactly as pcscd lists it, e.g. "Veska Q Fob 00 01" for slot 3.
    std::string ReaderName(int slot) const;
    // The TCP port on which the slot's virtual reader waits for its card.
    std::uint16_t Port(int slot) const;

    // Starts (or restarts) the slot's emulator with the card profile and waits until the reader
    // shows the card.
    bool Insert(int slot, const std::string& profilePath, std::string* error = nullptr);
    // Takes the card out (the emulator stays, holding the card's state) and waits until the reader
    // shows no card.
    bool Remove(int slot, std::string* error = nullptr);
    // Ends the slot's emulator, if one runs, and waits until the reader shows no card.
    bool Eject(int slot, std::string* error = nullptr);
    // Puts a card taken out with Remove back and waits until the reader shows it.
    bool Reinsert(int slot, std::string* error = nullptr);
    // Sends one control line to the slot's emulator. True on an "ok" answer; *reply gets the
    // rest of the answer line after "ok " (or after "err " on failure, or an explanation when no
    // emulator runs in the slot).
    bool Control(int slot, const std::string& line, std::string* reply = nullptr);
    // True while the slot's emulator process runs.
    bool HasEmulator(int slot);

    // Stops the bench's pcscd, as when the service stops or crashes: PC/SC calls fail until
    // RestartService. The emulators keep their cards and wait for the readers to come back.
    void StopService();
    // Starts pcscd again (stopping it first if it runs) with the same readers and waits until it
    // lists them and shows every card that was in a reader.
    bool RestartService(std::string* error = nullptr);

    // Points the PC/SC clients of this process at this bench (Start does it for a new bench; when
    // the current bench stops, the most recently started remaining one becomes current). The
    // client library resolves the resource manager once per context: contexts established before
    // stay with the bench they were established with.
    void MakeCurrent();

    const std::string& RunDirectory() const { return runDirectory_; }
    // <run directory>/pcscd.comm: what PCSCLITE_CSOCK_NAME should hold in other processes.
    const std::string& SocketPath() const { return socketPath_; }

    // The emulator program: $VESKA_CARD_EMU, else the one built with this project.
    static std::string EmulatorPath();

  private:
    struct Slot;

    Bench();
    bool Launch(std::string* error);
    bool LaunchDaemon(std::string* error);
    bool SpawnDaemon(std::string* error);
    bool WaitForDaemon(std::string* error);
    void StopDaemon();
    bool WaitForCard(int slot, bool present, std::string* error);
    bool SendControl(Slot& slot, const std::string& line, std::string* reply);
    void StopEmulator(Slot& slot);
    bool StartEmulator(int slot, const std::string& profilePath, std::string* error);
    std::string DaemonLogTail() const;

    std::string runDirectory_;
    std::string socketPath_;
    std::array<std::uint16_t, kSlots> ports_{};
    std::unique_ptr<ChildProcess> daemon_;
    std::array<std::unique_ptr<Slot>, kSlots> slots_;
    bool registered_ = false;
};

}  // namespace testbench
