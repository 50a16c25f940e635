// SPDX-License-Identifier: Apache-2.0
// One emulated smart card: answers command APDUs like a card of its family,
// with fault injection and inspection through text control lines. Used in
// process by the simulated reader drivers and the unit tests, and behind the
// virtual reader by veska-card-emu. Not thread-safe: one caller at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "emulator/Apdu.h"
#include "emulator/CardProfile.h"
#include "emulator/CardState.h"
#include "emulator/CommandTable.h"
#include "emulator/FaultRules.h"

namespace emu {

class CardEmulator {
  public:
    explicit CardEmulator(CardProfile profile);
    CardEmulator(const CardEmulator&) = delete;
    CardEmulator& operator=(const CardEmulator&) = delete;

    // Null with a message when the profile cannot be read.
    static std::unique_ptr<CardEmulator> Load(const std::string& path, std::string* error);

    const std::vector<uint8_t>& Atr() const { return state_.profile.atr; }
    const CardProfile& Profile() const { return state_.profile; }

    // Power cycle or warm reset: drops the session state (data waiting for
    // GET RESPONSE, the selected file, the verified PINs, the challenge).
    // The card's memory (user PIN, retry counter, files), the fault rules
    // and the history stay.
    void Reset();

    // One command APDU in, the card's answer out: response data followed by
    // SW1 SW2 (a script rule may answer with anything, even nothing).
    std::vector<uint8_t> Process(const uint8_t* apdu, size_t len);

    // One control line (see docs/card-emulator.md): true with an empty or
    // informational reply when done, false with the reason. Replies with
    // several items put one item on each line.
    bool Control(const std::string& line, std::string* reply);

  private:
    using Arguments = std::vector<std::string>;

    Response Answer(const std::vector<uint8_t>& command);
    Response HandOutInPieces(Response answer);
    void RecordHistory(std::vector<uint8_t> command);

    bool ControlScript(const Arguments& args, std::string* reply);
    bool ControlChain(const Arguments& args, std::string* reply);
    bool ControlClear(const Arguments& args, std::string* reply);
    bool ControlHistory(const Arguments& args, std::string* reply);
    bool ControlHistoryClear(const Arguments& args, std::string* reply);
    bool ControlInfo(const Arguments& args, std::string* reply);

    CardState state_;
    CommandTable commands_;
    FaultRules rules_;
    std::deque<std::vector<uint8_t>> history_;
};

}  // namespace emu
