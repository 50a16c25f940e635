// SPDX-License-Identifier: Apache-2.0
#include "emulator/CommandTable.h"

#include <algorithm>

#include "emulator/FileCommands.h"
#include "emulator/IsoCommands.h"
#include "emulator/KeyCommands.h"
#include "emulator/PinCommands.h"

namespace emu {
namespace {

bool Contains(const std::vector<uint8_t>& values, uint8_t value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// ISO classes, plain and with secure messaging, and the proprietary ones.
const std::vector<uint8_t> kKnownClasses = {0x00, 0x04, 0x80, 0x84};

using TableBuilder = void (*)(CommandTable& table);

// The builders that make up each family's table, in the order they run; a
// family lists the ISO commands first and its own commands after them.
struct FamilyRecipe {
    CardFamily family;
    std::vector<TableBuilder> builders;
};

// 300, 400 and 600 answer the same commands: RSA values little-endian, the
// PIN change under secure messaging.
const std::vector<TableBuilder> kCos300Builders = {
    AddIsoCommands, AddFileCommands, AddVerifyCommand, AddSecuredPinChange, AddReversedKeyCommands};
const std::vector<TableBuilder> kGenericBuilders = {
    AddIsoCommands, AddFileCommands, AddVerifyCommand, AddPlainPinChange, AddKeyCommands};

const std::vector<FamilyRecipe>& Recipes() {
    static const std::vector<FamilyRecipe> recipes = {
        {CardFamily::Cos300, kCos300Builders},
        {CardFamily::Cos400, kCos300Builders},
        {CardFamily::Cos600, kCos300Builders},
        {CardFamily::Generic, kGenericBuilders},
    };
    return recipes;
}

}  // namespace

CommandTable::CommandTable(std::vector<uint8_t> knownClasses)
    : knownClasses_(std::move(knownClasses)) {}

void CommandTable::Add(uint8_t ins, std::vector<uint8_t> classes, CommandHandler handler) {
    entries_.push_back({ins, std::move(classes), std::move(handler)});
}

Response CommandTable::Dispatch(CardState& card, const Apdu& command) const {
    if (!Contains(knownClasses_, command.cla)) return Response::Status(sw::kClaNotSupported);
    bool insKnown = false;
    for (auto entry = entries_.rbegin(); entry != entries_.rend(); ++entry) {
        if (entry->ins != command.ins) continue;
        insKnown = true;
        if (Contains(entry->classes, command.cla)) return entry->handler(card, command);
    }
    return Response::Status(insKnown ? sw::kClaNotSupported : sw::kInsNotSupported);
}

CommandTable BuildCommandTable(CardFamily family) {
    CommandTable table(kKnownClasses);
    for (const FamilyRecipe& recipe : Recipes()) {
        if (recipe.family != family) continue;
        for (TableBuilder build : recipe.builders) build(table);
    }
    return table;
}

}  // namespace emu
