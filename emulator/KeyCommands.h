// SPDX-License-Identifier: Apache-2.0
// Signing and private-key operations with the card's RSA key.
#pragma once

#include "emulator/CommandTable.h"

namespace emu {

// 300 family, RSA values little-endian: 80 F2 83 00 14 (sign),
// 80 F8 83|84 00 80 (raw private-key operation).
void AddReversedKeyCommands(CommandTable& table);
// Generic card, big-endian: 80 C2 00 11 14 (sign), 80 C8 00 21 80 and
// 80 CE 60 11 80 (decipher a PKCS#1 v1.5 block).
void AddKeyCommands(CommandTable& table);

}  // namespace emu
