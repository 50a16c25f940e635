// SPDX-License-Identifier: Apache-2.0
// Everything a command handler may read or change on the emulated card.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/CardProfile.h"
#include "platform/SecretBuffer.h"

namespace emu {

// Data the card still holds for GET RESPONSE, and the status word that ends
// the exchange once it has all been fetched.
struct PendingResponse {
    std::vector<uint8_t> data;
    uint16_t finalSw = 0;
};

// State that lives from one reset to the next (a power cycle or warm reset
// clears it).
struct SessionState {
    std::optional<PendingResponse> pending;
    std::optional<uint16_t> selectedFile;
    bool builtInPinVerified = false;
    bool userPinVerified = false;
    // First 8 bytes of the last GET CHALLENGE answer, until a secured
    // command uses them; empty when there is none.
    std::vector<uint8_t> challenge;
};

// What the card keeps in its own memory: survives resets, lives as long as
// the card (the emulator object). Starts as the profile says.
struct CardMemory {
    platform::SecretVector userPin;
    unsigned userTriesLeft = 0;
    CardFiles files;
};

struct CardState {
    explicit CardState(CardProfile loaded);

    CardProfile profile;   // what the card was made from; stays as loaded
    CardMemory memory;     // kept over resets
    SessionState session;  // cleared by every reset
};

}  // namespace emu
