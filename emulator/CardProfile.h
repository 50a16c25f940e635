// SPDX-License-Identifier: Apache-2.0
// What one emulated card is: read from a profile file (see
// docs/card-emulator.md for the format).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/RsaKey.h"
#include "platform/SecretBuffer.h"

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

constexpr size_t kBuiltInPinLength = 8;
constexpr size_t kMaxUserPinLength = 16;
constexpr unsigned kMaxUserTries = 15;  // what 63Cx can count
constexpr unsigned kDefaultUserTries = 3;
// The built-in PIN of a card whose profile does not set one: the host's
// default, so that an unpersonalised card can still be opened.
constexpr std::string_view kDefaultBuiltInPin = "90815090";

// Section [pins].
struct PinSettings {
    PinSettings();

    platform::SecretVector builtIn;  // 8 bytes
    platform::SecretVector user;     // 1..16 bytes; empty: the card has no user PIN
    unsigned userTries = kDefaultUserTries;
    platform::SecretVector changeKey;  // 8-byte DES key; empty: no secured PIN change
};

// Transparent files by file identifier: their bytes as personalised.
using CardFiles = std::map<uint16_t, std::vector<uint8_t>>;

// READ BINARY and UPDATE BINARY address a file with a 15-bit offset.
constexpr size_t kMaxFileLength = 0x7FFF;

struct CardProfile {
    std::string path;       // the file it came from (empty when built in code)
    std::string directory;  // folder that relative file names in the profile refer to
    std::string name;       // free text from [card] name, for logs
    std::vector<uint8_t> atr;
    CardFamily family = CardFamily::Generic;
    PinSettings pins;       // [pins]
    PrivateKey privateKey;  // [key] private; null: the card has no key
    CardFiles files;        // [files]
};

// Reads a profile file. False with a message (file and line) on any error.
bool LoadCardProfile(const std::string& path, CardProfile* profile, std::string* error);
// File names in the text are relative to the current folder.
bool ParseCardProfile(std::string_view text, CardProfile* profile, std::string* error);

}  // namespace emu
