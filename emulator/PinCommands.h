// SPDX-License-Identifier: Apache-2.0
// VERIFY of the built-in and the user PIN, and the two ways to change the
// user PIN: plain (generic card) and under secure messaging (300 family).
#pragma once

#include "emulator/CommandTable.h"

namespace emu {

// VERIFY 00 20 00 P2, P2 = the family's key reference of either PIN.
void AddVerifyCommand(CommandTable& table);
// CHANGE PIN 80 24 00 01 10 old(8) new(8).
void AddPlainPinChange(CommandTable& table);
// CHANGE PIN 84 5E 01 82 Lc, enciphered old and new PIN and a MAC.
void AddSecuredPinChange(CommandTable& table);

}  // namespace emu
