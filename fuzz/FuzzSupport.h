// Shared pieces of the fuzz targets: the environment the libraries read
// (system directory, settings, the client library's root certificate) and
// helpers that cut the fuzz input into the arguments of one call.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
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

// The bytes followed by `padding` zero bytes: for calls that take a
// certificate without its length and read its DER header to learn it.
inline Bytes Padded(const std::uint8_t* data, std::size_t size, std::size_t padding) {
    Bytes padded(data, data + size);
    padded.resize(size + padding, 0);
    return padded;
}

}  // namespace fuzz
