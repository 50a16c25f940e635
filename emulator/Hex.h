// Hex text <-> bytes for profiles, control lines and history output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace emu {

// Parses pairs of hex digits (either letter case). Blanks and ':' between
// pairs are skipped. False on any other character or an odd digit count.
bool ParseHex(std::string_view text, std::vector<uint8_t>* out);

// Upper-case hex without separators.
std::string ToHex(const uint8_t* data, size_t len);
std::string ToHex(const std::vector<uint8_t>& data);

}  // namespace emu
