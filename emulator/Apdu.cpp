// SPDX-License-Identifier: Apache-2.0
#include "emulator/Apdu.h"

namespace emu {
namespace {

constexpr size_t kHeaderLength = 4;
constexpr size_t kShortHeaderLength = 5;  // header + P3

}  // namespace

size_t Apdu::ExpectedLength() const {
    if (!le) return 0;
    return *le == 0 ? 256 : *le;
}

bool ParseApdu(const uint8_t* bytes, size_t len, Apdu* apdu) {
    if (bytes == nullptr || len < kHeaderLength) return false;
    Apdu parsed;
    parsed.cla = bytes[0];
    parsed.ins = bytes[1];
    parsed.p1 = bytes[2];
    parsed.p2 = bytes[3];
    if (len == kShortHeaderLength) {
        parsed.le = bytes[4];
    } else if (len > kShortHeaderLength) {
        // For 00 A4 00 00 02 3F 00, lc is 2 and dataEnd is 7, the full length; an eighth byte
        // would be Le. A zero here with more bytes behind it is how an extended-length command
        // begins, and it is refused.
        const size_t lc = bytes[4];
        const size_t dataEnd = kShortHeaderLength + lc;
        if (lc == 0 || (len != dataEnd && len != dataEnd + 1)) return false;
        parsed.data.assign(bytes + kShortHeaderLength, bytes + dataEnd);
        if (len == dataEnd + 1) parsed.le = bytes[dataEnd];
    }
    *apdu = std::move(parsed);
    return true;
}

std::optional<uint16_t> CheckShape(const Apdu& command, uint8_t p1, uint8_t p2, size_t dataLength) {
    // P1 P2 are judged first, so a command wrong in both respects gets 6A86.
    if (command.p1 != p1 || command.p2 != p2) return sw::kWrongP1P2;
    if (command.data.size() != dataLength) return sw::kWrongLength;
    return std::nullopt;
}

std::vector<uint8_t> Response::ToBytes() const {
    std::vector<uint8_t> bytes = data;
    bytes.push_back(static_cast<uint8_t>(sw >> 8));
    bytes.push_back(static_cast<uint8_t>(sw & 0xFF));
    return bytes;
}

uint16_t StatusWithCount(uint16_t base, size_t count) {
    // The base must have a zero low byte. 20 bytes on 6100 give 6114. A count of 256 is written as
    // 0, since or-ing it into 6C00 would turn the status into 6D00.
    return static_cast<uint16_t>(base | (count >= 256 ? 0 : count));
}

}  // namespace emu
