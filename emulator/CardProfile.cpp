#include "emulator/CardProfile.h"

#include <array>
#include <initializer_list>

#include "emulator/Hex.h"
#include "emulator/IniDocument.h"

namespace emu {
namespace {

constexpr size_t kMinAtrLength = 2;
constexpr size_t kMaxAtrLength = 33;  // the most ISO 7816-3 allows

struct FamilyNameEntry {
    CardFamily family;
    std::string_view name;
};

constexpr std::array<FamilyNameEntry, 4> kFamilyNames = {{
    {CardFamily::Cos300, "300"},
    {CardFamily::Cos400, "400"},
    {CardFamily::Cos600, "600"},
    {CardFamily::Generic, "generic"},
}};

// Historical bytes of an ATR laid out as TS T0=7E TA1 TB1 TC1 H0..H13.
constexpr size_t kHistoricalOffset = 5;
constexpr size_t kHistoricalCount = 14;

bool HistoricalMatches(const std::vector<uint8_t>& atr, size_t first,
                       std::initializer_list<uint8_t> expected) {
    size_t index = kHistoricalOffset + first;
    for (uint8_t byte : expected) {
        if (atr[index++] != byte) return false;
    }
    return true;
}

uint8_t Historical(const std::vector<uint8_t>& atr, size_t index) {
    return atr[kHistoricalOffset + index];
}

std::string EntryError(const IniEntry& entry, const std::string& what) {
    return "line " + std::to_string(entry.line) + ": " + entry.key + ": " + what;
}

bool ApplyCardEntry(const IniEntry& entry, CardProfile* profile, std::string* error) {
    if (EqualsIgnoreCase(entry.key, "atr")) {
        std::vector<uint8_t> atr;
        if (!ParseHex(entry.value, &atr)) {
            *error = EntryError(entry, "not hex");
            return false;
        }
        if (atr.size() < kMinAtrLength || atr.size() > kMaxAtrLength) {
            *error = EntryError(entry, "an ATR has 2 to 33 bytes");
            return false;
        }
        profile->atr = std::move(atr);
        return true;
    }
    if (EqualsIgnoreCase(entry.key, "family")) {
        const auto family = ParseFamily(entry.value);
        if (!family) {
            *error = EntryError(entry, "expected 300, 400, 600 or generic");
            return false;
        }
        profile->family = *family;
        return true;
    }
    if (EqualsIgnoreCase(entry.key, "name")) {
        profile->name = entry.value;
        return true;
    }
    *error = EntryError(entry, "unknown key in [card]");
    return false;
}

bool CheckNoDuplicateKeys(const IniSection& section, std::string* error) {
    for (const IniEntry& entry : section.entries) {
        if (section.Find(entry.key) != &entry) {
            *error = EntryError(entry, "given twice");
            return false;
        }
    }
    return true;
}

bool ReadCardSection(const IniDocument& document, CardProfile* profile, std::string* error) {
    const IniSection* card = document.Find("card");
    if (card == nullptr) {
        *error = "no [card] section";
        return false;
    }
    if (!CheckNoDuplicateKeys(*card, error)) return false;
    const IniEntry* family = card->Find("family");
    for (const IniEntry& entry : card->entries) {
        if (!ApplyCardEntry(entry, profile, error)) return false;
    }
    if (profile->atr.empty()) {
        *error = "[card] has no atr";
        return false;
    }
    if (family == nullptr) profile->family = FamilyFromAtr(profile->atr);
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string_view FamilyName(CardFamily family) {
    for (const FamilyNameEntry& entry : kFamilyNames) {
        if (entry.family == family) return entry.name;
    }
    return "generic";
}

std::optional<CardFamily> ParseFamily(std::string_view name) {
    for (const FamilyNameEntry& entry : kFamilyNames) {
        if (EqualsIgnoreCase(entry.name, name)) return entry.family;
    }
    return std::nullopt;
}

CardFamily FamilyFromAtr(const std::vector<uint8_t>& atr) {
    if (atr.size() < kHistoricalOffset + kHistoricalCount || atr[0] != 0x3B || atr[1] != 0x7E) {
        return CardFamily::Generic;
    }
    if (HistoricalMatches(atr, 8, {0x43, 0x4F, 0x53, 0x31, 0x2E, 0x30})) return CardFamily::Cos300;
    if (HistoricalMatches(atr, 8, {0x63, 0x43, 0x04}) && Historical(atr, 12) == 0x01 &&
        Historical(atr, 13) == 0x04) {
        return CardFamily::Cos400;
    }
    if (HistoricalMatches(atr, 8, {0x47, 0x50, 0x04}) && Historical(atr, 13) == 0x05 &&
        (Historical(atr, 12) == 0x03 || Historical(atr, 12) == 0x09)) {
        return CardFamily::Cos600;
    }
    return CardFamily::Generic;
}

bool ParseCardProfile(std::string_view text, CardProfile* profile, std::string* error) {
    IniDocument document;
    if (!document.Parse(text, error)) return false;
    CardProfile parsed;
    parsed.directory = ".";
    if (!ReadCardSection(document, &parsed, error)) return false;
    *profile = std::move(parsed);
    return true;
}

bool LoadCardProfile(const std::string& path, CardProfile* profile, std::string* error) {
    std::string text;
    if (!ReadTextFile(path, &text, error)) return false;
    if (!ParseCardProfile(text, profile, error)) {
        *error = path + ": " + *error;
        return false;
    }
    profile->path = path;
    profile->directory = DirectoryOf(path);
    return true;
}

}  // namespace emu
