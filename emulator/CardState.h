// Everything a command handler may read or change on the emulated card.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "emulator/CardProfile.h"

namespace emu {

// Data the card still holds for GET RESPONSE, and the status word that ends
// the exchange once it has all been fetched.
struct PendingResponse {
    std::vector<uint8_t> data;
    uint16_t finalSw = 0;
};

// State that lives from one reset to the next (a power cycle or warm reset
// clears it): data waiting for GET RESPONSE, later the selected file and the
// verified PINs.
struct SessionState {
    std::optional<PendingResponse> pending;
};

struct CardState {
    CardProfile profile;   // what the card was made from; stays as loaded
    SessionState session;  // cleared by every reset
};

}  // namespace emu
