// SPDX-License-Identifier: Apache-2.0
// veska-card-emu: one emulated card behind the virtual reader of a pcscd,
// steered through lines on stdin (see docs/card-emulator.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "emulator/CardEmulator.h"
#include "emulator/vpcd/VpcdConnection.h"

namespace vpcd {

struct Options {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::string profile;
    bool absent = false;  // start with the card out of the reader
};

class EmulatorProgram {
  public:
    EmulatorProgram(Options options, std::unique_ptr<emu::CardEmulator> card);

    // Serves reader and stdin until "quit" or the end of stdin; the exit code.
    int Run();

  private:
    bool ConnectWithRetry(std::string* error);
    void TryReconnect();
    void ServeReader();
    bool ServeStdin();
    bool HandleLine(const std::string& line);
    std::string RemoveCard();
    std::string InsertCard();
    std::optional<std::vector<uint8_t>> AnswerReader(const std::vector<uint8_t>& message);
    int PollTimeoutMs() const;

    Options options_;
    std::unique_ptr<emu::CardEmulator> card_;
    VpcdConnection link_;
    bool inserted_ = false;  // the card should be in the reader
    std::string pendingInput_;
    std::chrono::steady_clock::time_point nextReconnect_;
};

}  // namespace vpcd
