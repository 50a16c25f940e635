// SPDX-License-Identifier: Apache-2.0
// Instruction dispatch of one card family: which handler answers which
// instruction byte under which class bytes. A family's table is built from
// the ISO commands every card knows plus the family's own; a handler added
// later for the same instruction and class takes precedence.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "emulator/Apdu.h"
#include "emulator/CardProfile.h"
#include "emulator/CardState.h"

namespace emu {

using CommandHandler = std::function<Response(CardState& card, const Apdu& command)>;

class CommandTable {
  public:
    // knownClasses: every CLA the card accepts at all; others get 6E00.
    explicit CommandTable(std::vector<uint8_t> knownClasses);

    void Add(uint8_t ins, std::vector<uint8_t> classes, CommandHandler handler);

    // 6E00 for an unknown class, 6D00 for an unknown instruction, 6E00 for
    // an instruction under a class it is not defined for; else the handler.
    Response Dispatch(CardState& card, const Apdu& command) const;

  private:
    struct Entry {
        uint8_t ins;
        std::vector<uint8_t> classes;
        CommandHandler handler;
    };

    std::vector<uint8_t> knownClasses_;
    std::vector<Entry> entries_;
};

// The command table of a card family.
CommandTable BuildCommandTable(CardFamily family);

}  // namespace emu
