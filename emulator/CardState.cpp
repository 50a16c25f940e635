// SPDX-License-Identifier: Apache-2.0
#include "emulator/CardState.h"

namespace emu {

// Members initialise in declaration order, so memory reads the finished profile, not the
// moved-from loaded.
CardState::CardState(CardProfile loaded)
    : profile(std::move(loaded)),
      memory{profile.pins.user, profile.pins.userTries, profile.files} {}

}  // namespace emu
