// SPDX-License-Identifier: Apache-2.0
// The commands every emulated card answers the ISO 7816-4 way.
#pragma once

#include "emulator/CommandTable.h"

namespace emu {

void AddIsoCommands(CommandTable& table);

// GET RESPONSE: 00 C0 00 00 Le.
bool IsGetResponse(const Apdu& command);

}  // namespace emu
