// SPDX-License-Identifier: Apache-2.0
// How the card families differ in the commands they share: PIN key
// references, how a read past the end of a file is answered, which file is
// open without the built-in PIN. The commands a family has on its own sit in
// its command table (CommandTable.cpp).
#pragma once

#include <cstdint>
#include <optional>

#include "emulator/CardProfile.h"

namespace emu {

enum class ReadPastEnd {
    kAnswerCountLeft,  // 6Cxx, xx = bytes left from the offset (6C00 at or past the end)
    kIsoWarning,       // the bytes left + 6282; 6B00 at or past the end
};

struct FamilyTraits {
    uint8_t builtInPinReference;
    uint8_t userPinReference;
    ReadPastEnd readPastEnd;
    std::optional<uint16_t> openFile;  // readable without the built-in PIN
};

const FamilyTraits& TraitsOf(CardFamily family);

}  // namespace emu
