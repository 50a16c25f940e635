// SPDX-License-Identifier: Apache-2.0
// Shared pieces of the fuzz targets: the environment the libraries read
// (system directory, settings, the client library's root certificate) and
// helpers that cut the fuzz input into the arguments of one call.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace fuzz {

using Bytes = std::vector<std::uint8_t>;

// Points the libraries at the build tree: the system directory with the card
// client library builds, the fixtures' settings and root certificate. Values
// already set in the environment are kept, so a run can point elsewhere.
inline void UseBuildTree() {
    setenv("VESKA_SYSTEM_DIR", VESKA_FUZZ_SYSTEM_DIR, 0);
    setenv("VKVESKA_CONFIG", VESKA_FUZZ_FIXTURES "/vkveska.conf", 0);
    setenv("VESKA_CLIENT_ROOT", VESKA_FUZZ_FIXTURES "/root.der", 0);
}

// A length-prefixed part of the input (the prefix is one or two bytes, as
// the provider chooses), at most maxLength bytes.
inline Bytes TakePart(FuzzedDataProvider& input, std::size_t maxLength) {
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, maxLength);
    return input.ConsumeBytes<std::uint8_t>(length);
}

// A NUL-terminated text of at most maxLength characters.
inline std::string TakeText(FuzzedDataProvider& input, std::size_t maxLength) {
    const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, maxLength);
    std::string text = input.ConsumeBytesAsString(length);
    return std::string(text.c_str());  // up to the first NUL
}

// What output buffers are filled with beyond the capacity given to a call.
inline constexpr char kFiller = '\x55';

// The bytes past a buffer's capacity must keep the filler they were given.
template <typename Buffer>
void CheckUntouched(const Buffer& buffer, std::size_t capacity) {
    for (std::size_t i = capacity; i < buffer.size(); ++i) {
        if (static_cast<char>(buffer[i]) != kFiller) __builtin_trap();
    }
}

using Step = void (*)(FuzzedDataProvider&);

// One of the steps, as the input picks it.
template <std::size_t N>
void RunOneOf(FuzzedDataProvider& input, const Step (&steps)[N]) {
    steps[input.ConsumeIntegralInRange<std::size_t>(0, N - 1)](input);
}

// The bytes followed by `padding` zero bytes: for calls that take a
// certificate without its length and read its DER header to learn it.
inline Bytes Padded(const std::uint8_t* data, std::size_t size, std::size_t padding) {
    Bytes padded(data, data + size);
    padded.resize(size + padding, 0);
    return padded;
}

// The bytes in a heap block of exactly their size, so that the sanitizer
// sees a read past them (a vector may hold more than its size).
inline std::unique_ptr<std::uint8_t[]> ExactBlock(const Bytes& bytes) {
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    return block;
}

// A folder the run makes for itself (mkdtemp: never one that was there
// before, nor a link to elsewhere), removed at exit. Null when it cannot be
// made.
inline const std::filesystem::path* MakeScratchFolder(const char* prefix) {
    static std::filesystem::path folder;
    std::string pattern = std::filesystem::temp_directory_path() / (std::string(prefix) + "XXXXXX");
    if (mkdtemp(pattern.data()) == nullptr) return nullptr;
    folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return &folder;
}

// Links the named files of a folder into another.
inline void LinkFiles(const std::filesystem::path& from, const std::filesystem::path& into,
                      std::initializer_list<const char*> names) {
    for (const char* name : names) std::filesystem::create_symlink(from / name, into / name);
}

// The bytes as the whole content of a file, a new one (a link there is
// replaced, never written through).
inline void WriteFile(const std::filesystem::path& file, const Bytes& bytes) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// A system directory of the run's own in folder: the card client builds and
// simulated drivers of the build tree, the fixtures' server and root
// certificates, the fixtures' settings, and the simulated drivers' table
// with the emulated card of the profile on the first serial port.
inline void UseSystemDirectory(const std::filesystem::path& folder, const char* profile) {
    const std::filesystem::path fixtures = VESKA_FUZZ_FIXTURES;
    LinkFiles(VESKA_FUZZ_SYSTEM_DIR, folder,
              {"libcpucard_client.so", "libcpucard_client1.so", "libcpucard.so", "libusbcrw.so",
               "libVeskaReader.so"});
    LinkFiles(fixtures, folder, {"server1s.cer", "root.der"});
    std::ofstream(folder / "drivers.ini")
        << "[cpucard]\nCOM1 = " << (fixtures / profile).string() << "\nCOM2 = empty\n";
    setenv("VESKA_SYSTEM_DIR", folder.c_str(), 1);
    setenv("VESKA_SIMDRIVER_CONF", (folder / "drivers.ini").c_str(), 1);
    setenv("VKVESKA_CONFIG", (fixtures / "vkveska.conf").c_str(), 1);
    setenv("VESKA_CLIENT_ROOT", (fixtures / "root.der").c_str(), 1);
}

}  // namespace fuzz
