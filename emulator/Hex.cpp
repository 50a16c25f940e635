/*
 * Converts between hex text and bytes. Parsing collects into a local vector, so the caller's
 * output changes only on success.
 */
#include "emulator/Hex.h"

namespace emu {
namespace {

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool IsSeparator(char c) { return c == ' ' || c == '\t' || c == ':'; }

}  // namespace

bool ParseHex(std::string_view text, std::vector<uint8_t>* out) {
    std::vector<uint8_t> bytes;
    // Holds the first digit of a pair, or -1 between pairs. For "3B", 3 waits here, then 3 << 4 |
    // 11 gives 0x3B.
    int high = -1;
    for (char c : text) {
        if (IsSeparator(c)) {
            // "3B 7E" passes, "3 B7E" fails.
            if (high >= 0) return false;  // a pair must not be split
            continue;
        }
        const int value = HexDigitValue(c);
        if (value < 0) return false;
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<uint8_t>(high << 4 | value));
            high = -1;
        }
    }
    // A digit still waiting means an odd count.
    if (high >= 0) return false;
    *out = std::move(bytes);
    return true;
}

std::string ToHex(const uint8_t* data, size_t len) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(len * 2);
    for (size_t i = 0; i < len; ++i) {
        text.push_back(kDigits[data[i] >> 4]);
        text.push_back(kDigits[data[i] & 0x0F]);
    }
    return text;
}

std::string ToHex(const std::vector<uint8_t>& data) { return ToHex(data.data(), data.size()); }

}  // namespace emu
