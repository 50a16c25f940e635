// SPDX-License-Identifier: Apache-2.0
// Ini texts: the reader in both syntaxes with lookups of names from the
// input, the private-profile reading of a file, and the card layer's two
// settings read from a settings file with the input as its contents.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "FuzzSupport.h"
#include "card/CardSettings.h"
#include "platform/IniFile.h"

namespace {

// A folder the run makes for itself (mkdtemp: never one that was there
// before, nor a link to elsewhere), holding the settings file.
std::string& ScratchFolder() {
    static std::string folder;
    return folder;
}

bool MakeScratchFolder() {
    std::string pattern = std::filesystem::temp_directory_path() / "veska-fuzz-settings-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) return false;
    ScratchFolder() = pattern;
    return true;
}

const std::string& SettingsPath() {
    static const std::string path = ScratchFolder() + "/vkveska.conf";
    return path;
}

void RemoveScratchFolder() {
    std::remove(SettingsPath().c_str());
    rmdir(ScratchFolder().c_str());
}

void WriteSettingsFile(const std::string& text) {
    std::FILE* file = std::fopen(SettingsPath().c_str(), "wb");
    if (file == nullptr) __builtin_trap();
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
}

void ParseAndLookUp(const std::string& text, platform::IniSyntax syntax, const std::string& section,
                    const std::string& key) {
    platform::IniDocument document;
    std::string error;
    if (!document.Parse(text, &error, syntax)) {
        if (syntax == platform::IniSyntax::kLenient || error.empty()) __builtin_trap();
        return;
    }
    document.GetString(section, key, "default");
    for (const platform::IniSection& found : document.Sections()) {
        for (const platform::IniEntry& entry : found.entries) {
            if (found.Find(entry.key) == nullptr) __builtin_trap();
        }
        if (document.Find(found.name) == nullptr) __builtin_trap();
    }
}

void ReadSettings() {
    const vk::CardSettings settings = vk::CardSettings::Read();
    platform::SecretBytes<vk::kBuiltInPinLength> pin;
    settings.BuiltInPin(&pin);
    platform::SecretBytes<vk::kMasterKeyLength> key;
    settings.PinChangeMasterKey(&key);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!MakeScratchFolder()) __builtin_trap();
    setenv("VKVESKA_CONFIG", SettingsPath().c_str(), 1);
    std::atexit(RemoveScratchFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string section = fuzz::TakeText(input, 16);
    const std::string key = fuzz::TakeText(input, 16);
    const std::string text = input.ConsumeRemainingBytesAsString();

    ParseAndLookUp(text, platform::IniSyntax::kStrict, section, key);
    ParseAndLookUp(text, platform::IniSyntax::kLenient, section, key);

    WriteSettingsFile(text);
    platform::ReadIniString(SettingsPath(), section, key, "default");
    platform::ReadIniString(SettingsPath(), "certs", "root", "root.cer");
    ReadSettings();
    return 0;
}
