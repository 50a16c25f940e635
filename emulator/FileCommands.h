// SPDX-License-Identifier: Apache-2.0
// SELECT FILE, READ BINARY and UPDATE BINARY on the card's transparent files.
#pragma once

#include "emulator/CommandTable.h"

namespace emu {

void AddFileCommands(CommandTable& table);

}  // namespace emu
