// SPDX-License-Identifier: Apache-2.0
#include "emulator/CardProfile.h"

#include <array>
#include <charconv>
#include <initializer_list>

#include "emulator/DesCipher.h"
#include "platform/HexText.h"
#include "platform/IniFile.h"
#include "platform/SecureWipe.h"

namespace emu {
namespace {

// TS and T0 are the two bytes that no ATR can do without.
constexpr size_t kMinAtrLength = 2;
constexpr size_t kMaxAtrLength = 33;  // the most ISO 7816-3 allows
constexpr size_t kFileIdDigits = 4;

struct FamilyNameEntry {
    CardFamily family;
    std::string_view name;
};

// Serves both directions, FamilyName and ParseFamily, so a name that is printed can also be read
// back.
constexpr std::array<FamilyNameEntry, 4> kFamilyNames = {{
    {CardFamily::Cos300, "300"},
    {CardFamily::Cos400, "400"},
    {CardFamily::Cos600, "600"},
    {CardFamily::Generic, "generic"},
}};

// Historical bytes of an ATR laid out as TS T0=7E TA1 TB1 TC1 H0..H13.
constexpr size_t kHistoricalOffset = 5;
// The 7 in T0 announces TA1, TB1 and TC1, the E says 14 historical bytes. Such an ATR therefore
// has at least 5 + 14 = 19 bytes.
constexpr size_t kHistoricalCount = 14;

// Does no bounds check: the caller must know that the ATR has 19 bytes, and first plus the
// expected bytes must stay within 14. A first of 8 starts at atr[13].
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

platform::SecretVector TextBytes(std::string_view text) {
    return platform::SecretVector(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// What the readers of one section need besides the entry.
struct ReadContext {
    // The context borrows all three members, so it must not outlive the call it is made for.
    const std::string& directory;
    CardProfile* profile;
    std::string* error;

    bool Fail(const platform::IniEntry& entry, const std::string& what) const {
        *error = "line " + std::to_string(entry.line) + ": " + entry.key + ": " + what;
        return false;
    }
};

// With the directory "cards", "key.pem" becomes "cards/key.pem", while "/keys/key.pem" stays as it
// is.
std::string ResolvePath(const std::string& directory, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    return directory + "/" + name;
}

// ---- [card] ----

bool ReadAtr(const platform::IniEntry& entry, const ReadContext& context) {
    std::vector<uint8_t> atr;
    if (!platform::ParseHex(entry.value, &atr)) return context.Fail(entry, "not hex");
    if (atr.size() < kMinAtrLength || atr.size() > kMaxAtrLength) {
        return context.Fail(entry, "an ATR has 2 to 33 bytes");
    }
    context.profile->atr = std::move(atr);
    return true;
}

bool ReadFamily(const platform::IniEntry& entry, const ReadContext& context) {
    const auto family = ParseFamily(entry.value);
    if (!family) return context.Fail(entry, "expected 300, 400, 600 or generic");
    context.profile->family = *family;
    return true;
}

bool ReadName(const platform::IniEntry& entry, const ReadContext& context) {
    context.profile->name = entry.value;
    return true;
}

// ---- [pins] ----

bool ReadBuiltInPin(const platform::IniEntry& entry, const ReadContext& context) {
    if (entry.value.size() != kBuiltInPinLength) {
        return context.Fail(entry, "the built-in PIN has 8 characters");
    }
    context.profile->pins.builtIn = TextBytes(entry.value);
    return true;
}

bool ReadUserPin(const platform::IniEntry& entry, const ReadContext& context) {
    if (entry.value.empty() || entry.value.size() > kMaxUserPinLength) {
        return context.Fail(entry, "the user PIN has 1 to 16 characters");
    }
    context.profile->pins.user = TextBytes(entry.value);
    return true;
}

bool ReadUserTries(const platform::IniEntry& entry, const ReadContext& context) {
    const std::string& text = entry.value;
    unsigned tries = 0;
    // The whole value must be the number: "3 tries" stops at the blank and is refused. The upper
    // limit of 15 is also the most that the low digit of a 63Cx status word can show.
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), tries);
    if (status != std::errc() || end != text.data() + text.size() || tries == 0 ||
        tries > kMaxUserTries) {
        return context.Fail(entry, "expected a number of tries from 1 to 15");
    }
    context.profile->pins.userTries = tries;
    return true;
}

bool ReadChangeKey(const platform::IniEntry& entry, const ReadContext& context) {
    std::vector<uint8_t> key;
    const bool ok = platform::ParseHex(entry.value, &key) && key.size() == kDesKeyLength;
    // The secret copy has to be made before the wipe below, which clears the plain bytes on
    // success and on failure alike.
    if (ok) context.profile->pins.changeKey = platform::SecretVector(key.data(), key.size());
    if (!key.empty()) platform::SecureWipe(key.data(), key.size());
    // Fail runs only when ok is false, so a good key leaves the error text alone.
    return ok || context.Fail(entry, "expected 8 bytes of hex");
}

// ---- [key] ----

bool ReadPrivateKey(const platform::IniEntry& entry, const ReadContext& context) {
    // The loader's own message goes into why first, so that Fail can put the line and key in front
    // of it.
    std::string why;
    if (!LoadPrivateKeyFile(ResolvePath(context.directory, entry.value),
                            &context.profile->privateKey, &why)) {
        return context.Fail(entry, why);
    }
    return true;
}

// ---- [files] ----

bool ParseFileId(const std::string& text, uint16_t* fileId) {
    std::vector<uint8_t> bytes;
    // Four digits that parse as hex give exactly the two bytes read below: "3F00" becomes 3F and
    // 00, then 0x3F00.
    if (text.size() != kFileIdDigits || !platform::ParseHex(text, &bytes)) return false;
    *fileId = static_cast<uint16_t>(bytes[0] << 8 | bytes[1]);
    return true;
}

// The key is the file identifier and the value the path of its content, so any key of four hex
// digits is accepted.
bool ReadCardFile(const platform::IniEntry& entry, const ReadContext& context) {
    uint16_t fileId = 0;
    if (!ParseFileId(entry.key, &fileId)) {
        return context.Fail(entry, "a file identifier has 4 hex digits");
    }
    std::string content;
    std::string why;
    if (!platform::ReadTextFile(ResolvePath(context.directory, entry.value), &content, &why)) {
        return context.Fail(entry, why);
    }
    if (content.size() > kMaxFileLength) {
        return context.Fail(entry, "a card file holds at most 32767 bytes");
    }
    // Indexing creates the entry, so an empty content file still gives the card a file, of length
    // 0.
    context.profile->files[fileId].assign(content.begin(), content.end());
    return true;
}

// ---- sections ----

using EntryReader = bool (*)(const platform::IniEntry& entry, const ReadContext& context);

struct KeyReader {
    std::string_view key;
    EntryReader read;
};

// A section either lists its keys or hands all of them to anyKey; ReaderFor looks at anyKey first,
// so a list beside it would have no effect.
struct SectionReader {
    std::string_view section;
    std::vector<KeyReader> keys;  // empty: every key goes to anyKey
    EntryReader anyKey = nullptr;
};

// Built on the first call and kept. ReadSections walks this table and not the document, so
// sections are read in this order wherever they stand in the text, and the first error follows it
// too.
const std::vector<SectionReader>& SectionReaders() {
    static const std::vector<SectionReader> readers = {
        {"card", {{"atr", ReadAtr}, {"family", ReadFamily}, {"name", ReadName}}},
        {"pins",
         {{"builtIn", ReadBuiltInPin},
          {"user", ReadUserPin},
          {"userTries", ReadUserTries},
          {"changeKey", ReadChangeKey}}},
        {"key", {{"private", ReadPrivateKey}}},
        {"files", {}, ReadCardFile},
    };
    return readers;
}

EntryReader ReaderFor(const SectionReader& reader, const std::string& key) {
    if (reader.anyKey != nullptr) return reader.anyKey;
    for (const KeyReader& candidate : reader.keys) {
        if (platform::EqualsIgnoreCase(candidate.key, key)) return candidate.read;
    }
    return nullptr;
}

bool CheckNoDuplicateKeys(const platform::IniSection& section, const ReadContext& context) {
    for (const platform::IniEntry& entry : section.entries) {
        // Compares addresses: Find gives one entry for a key, so when two entries share a key, at
        // least one of them is not the entry found.
        if (section.Find(entry.key) != &entry) return context.Fail(entry, "given twice");
    }
    return true;
}

bool ReadSection(const platform::IniSection& section, const SectionReader& reader,
                 const ReadContext& context) {
    // Runs before any reader, since a repeated key would otherwise silently replace the value
    // stored by the first.
    if (!CheckNoDuplicateKeys(section, context)) return false;
    for (const platform::IniEntry& entry : section.entries) {
        const EntryReader read = ReaderFor(reader, entry.key);
        if (read == nullptr) {
            return context.Fail(entry, "unknown key in [" + std::string(reader.section) + "]");
        }
        if (!read(entry, context)) return false;
    }
    return true;
}

bool ReadSections(const platform::IniDocument& document, const ReadContext& context) {
    // The family lookup at the end uses the [card] section without another test, so its absence
    // has to end the reading here. The other sections may be missing.
    if (document.Find("card") == nullptr) {
        *context.error = "no [card] section";
        return false;
    }
    for (const SectionReader& reader : SectionReaders()) {
        const platform::IniSection* section = document.Find(reader.section);
        if (section != nullptr && !ReadSection(*section, reader, context)) return false;
    }
    CardProfile& profile = *context.profile;
    if (profile.atr.empty()) {
        *context.error = "[card] has no atr";
        return false;
    }
    // A family given in the text wins over the ATR. The document is asked because the profile's
    // field does not show whether it was set. This comes after the ATR check, as FamilyFromAtr
    // needs the bytes.
    if (document.Find("card")->Find("family") == nullptr) {
        profile.family = FamilyFromAtr(profile.atr);
    }
    return true;
}

bool ParseProfileText(std::string_view text, const std::string& directory, CardProfile* profile,
                      std::string* error) {
    platform::IniDocument document;
    CardProfile parsed;
    parsed.directory = directory;
    // The sections are read only if the parse succeeded. The result is kept instead of returned at
    // once, so that the wipe below also runs after a failure.
    const bool ok =
        document.Parse(text, error) && ReadSections(document, {directory, &parsed, error});
    document.WipeValues();
    // parsed goes to the caller in one move, so a rejected text leaves the caller's profile
    // untouched.
    if (ok) *profile = std::move(parsed);
    return ok;
}

std::string DirectoryOf(const std::string& path) {
    // "cards/a.ini" gives "cards", "a.ini" gives ".", and "/a.ini" gives "/", where cutting at the
    // slash would leave nothing.
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

// A profile without a built-in PIN entry keeps this default; ReadBuiltInPin replaces it.
PinSettings::PinSettings() : builtIn(TextBytes(kDefaultBuiltInPin)) {}

std::string_view FamilyName(CardFamily family) {
    for (const FamilyNameEntry& entry : kFamilyNames) {
        if (entry.family == family) return entry.name;
    }
    // Reached only by a value that the table lacks.
    return "generic";
}

std::optional<CardFamily> ParseFamily(std::string_view name) {
    for (const FamilyNameEntry& entry : kFamilyNames) {
        if (platform::EqualsIgnoreCase(entry.name, name)) return entry.family;
    }
    return std::nullopt;
}

CardFamily FamilyFromAtr(const std::vector<uint8_t>& atr) {
    // The length test comes first because it guards the two bytes beside it and the unchecked
    // lookups below, which reach as far as historical byte 13, atr[18]. Longer ATRs pass, for
    // instance with a check byte at the end.
    if (atr.size() < kHistoricalOffset + kHistoricalCount || atr[0] != 0x3B || atr[1] != 0x7E) {
        return CardFamily::Generic;
    }
    // The three patterns differ in historical byte 8 (43, 63 or 47), so at most one can match and
    // their order does not matter.
    if (HistoricalMatches(atr, 8, {0x43, 0x4F, 0x53, 0x31, 0x2E, 0x30})) return CardFamily::Cos300;
    if (HistoricalMatches(atr, 8, {0x63, 0x43, 0x04}) && Historical(atr, 12) == 0x01 &&
        Historical(atr, 13) == 0x04) {
        return CardFamily::Cos400;
    }
    // Historical byte 12 may hold 03 or 09 here; the other bytes tested have a single accepted
    // value.
    if (HistoricalMatches(atr, 8, {0x47, 0x50, 0x04}) && Historical(atr, 13) == 0x05 &&
        (Historical(atr, 12) == 0x03 || Historical(atr, 12) == 0x09)) {
        return CardFamily::Cos600;
    }
    return CardFamily::Generic;
}

bool ParseCardProfile(std::string_view text, CardProfile* profile, std::string* error) {
    // Text without a file has no directory of its own, so relative names start from the working
    // directory.
    return ParseProfileText(text, ".", profile, error);
}

bool LoadCardProfile(const std::string& path, CardProfile* profile, std::string* error) {
    std::string text;
    if (!platform::ReadTextFile(path, &text, error)) return false;
    const bool ok = ParseProfileText(text, DirectoryOf(path), profile, error);
    // The raw text can hold PINs and the change key, so it is wiped before the outcome is looked
    // at.
    platform::SecureWipe(text.data(), text.size());
    if (!ok) {
        *error = path + ": " + *error;
        return false;
    }
    // Set after the parse, which replaces the whole profile and would overwrite a path stored
    // earlier.
    profile->path = path;
    return true;
}

}  // namespace emu
