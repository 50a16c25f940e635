// SPDX-License-Identifier: Apache-2.0
#include "simdriver/SimReaders.h"

#include <filesystem>
#include <string_view>

#include "platform/DynamicLibrary.h"
#include "platform/Environment.h"
#include "platform/IniFile.h"

namespace simdriver {
namespace {

constexpr const char* kConfVariable = "VESKA_SIMDRIVER_CONF";
// The value that lists a reader with no card in it.
constexpr std::string_view kNoCard = "empty";

// A symbol of this library, to ask the loader which file we were loaded from.
const char kAnchor = 0;

// "/some/dir/libVeskaReader.so" (on Windows "C:\dir\VeskaReader.dll") ->
// "VeskaReader".
std::string LibraryBaseName(const std::string& file) {
    std::string path = std::filesystem::path(file).filename().string();
    if (path.rfind("lib", 0) == 0) path.erase(0, 3);
    const size_t dot = path.find('.');
    if (dot != std::string::npos) path.erase(dot);
    return path;
}

std::string OwnLibrarySection() {
    const std::string ownFile = platform::ModuleFilePath(&kAnchor);
    return ownFile.empty() ? std::string() : LibraryBaseName(ownFile);
}

// Profile paths in the reader table are relative to the table's folder.
std::string ProfilePath(const std::string& confPath, const std::string& value) {
    const std::filesystem::path profile(value);
    // A rooted path ("/dir/card.ini", which Windows takes on the current
    // drive) is not relative to the table's folder either.
    if (profile.is_absolute() || profile.has_root_directory()) return value;
    const std::filesystem::path folder = std::filesystem::path(confPath).parent_path();
    return ((folder.empty() ? std::filesystem::path(".") : folder) / "").string() + value;
}

}  // namespace

SimReaders::SimReaders(std::string librarySection) : section_(std::move(librarySection)) {}

bool SimReaders::ReadEntry(const std::string& readerName, std::string* value, std::string* error) {
    const std::string confPath = platform::EnvironmentValue(kConfVariable);
    if (confPath.empty()) {
        *error = std::string(kConfVariable) + " is not set";
        return false;
    }
    platform::IniDocument conf;
    if (!conf.ParseFile(confPath, error)) return false;
    const platform::IniSection* section = conf.Find(section_);
    const platform::IniEntry* entry = section == nullptr ? nullptr : section->Find(readerName);
    if (entry == nullptr) {
        *error = "reader " + readerName + " is not listed in [" + section_ + "]";
        return false;
    }
    *value = platform::EqualsIgnoreCase(entry->value, kNoCard)
                 ? std::string()
                 : ProfilePath(confPath, entry->value);
    return true;
}

Listing SimReaders::Lookup(const std::string& readerName) {
    std::string value;
    std::string error;
    return ReadEntry(readerName, &value, &error) ? Listing::Listed : Listing::NotListed;
}

ReaderSlot* SimReaders::Resolve(const std::string& readerName, std::string* error) {
    std::string profilePath;
    if (!ReadEntry(readerName, &profilePath, error)) return nullptr;
    ReaderSlot& slot = slots_[readerName];
    if (slot.profilePath == profilePath && (slot.card || profilePath.empty())) return &slot;
    slot = ReaderSlot{profilePath, nullptr, false};
    if (profilePath.empty() || Reload(&slot, error)) return &slot;
    slot.profilePath.clear();
    return nullptr;
}

bool SimReaders::Reload(ReaderSlot* slot, std::string* error) {
    if (slot->profilePath.empty()) {
        *error = "no card in this reader";
        return false;
    }
    auto card = emu::CardEmulator::Load(slot->profilePath, error);
    if (!card) return false;
    slot->card = std::move(card);
    slot->removed = false;
    return true;
}

int SimReaders::OpenHandle(const std::string& readerName) {
    if (nextHandle_ <= 0) nextHandle_ = 1;  // handles stay nonzero
    const int handle = nextHandle_++;
    handles_[handle] = readerName;
    return handle;
}

bool SimReaders::CloseHandle(int handle) { return handles_.erase(handle) == 1; }

ReaderSlot* SimReaders::SlotOf(int handle) {
    const auto open = handles_.find(handle);
    if (open == handles_.end()) return nullptr;
    const auto slot = slots_.find(open->second);
    return slot == slots_.end() ? nullptr : &slot->second;
}

// The library stays loaded once used, so its cards keep their state when the
// library is closed and opened again.
SimReaders& ThisLibraryReaders() {
    static const bool kept = platform::KeepModuleLoaded(&kAnchor);
    (void)kept;
    static SimReaders readers(OwnLibrarySection());
    return readers;
}

}  // namespace simdriver
