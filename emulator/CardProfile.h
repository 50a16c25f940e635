// What one emulated card is: read from a profile file (see
// docs/card-emulator.md for the format).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

// The card operating-system variants the emulator plays. Each has its own
// command table.
enum class CardFamily { Cos300, Cos400, Cos600, Generic };

std::string_view FamilyName(CardFamily family);
std::optional<CardFamily> ParseFamily(std::string_view name);

// The family a host would recognise from this ATR: 3B 7E with "COS1.0" at
// historical bytes 8..13 is 300, the 400 and 600 marks give 400 and 600,
// everything else is played as the generic card.
CardFamily FamilyFromAtr(const std::vector<uint8_t>& atr);

struct CardProfile {
    std::string path;       // the file it came from (empty when built in code)
    std::string directory;  // folder that relative file names in the profile refer to
    std::string name;       // free text from [card] name, for logs
    std::vector<uint8_t> atr;
    CardFamily family = CardFamily::Generic;
};

// Reads a profile file. False with a message (file and line) on any error.
bool LoadCardProfile(const std::string& path, CardProfile* profile, std::string* error);
bool ParseCardProfile(std::string_view text, CardProfile* profile, std::string* error);

}  // namespace emu
