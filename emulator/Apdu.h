// Commands and answers as the card sees them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace emu {

// Status words the emulator answers with on its own.
namespace sw {
constexpr uint16_t kOk = 0x9000;
constexpr uint16_t kBytesRemaining = 0x6100;  // | count, 00 = 256 or more
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kConditionsNotSatisfied = 0x6985;
constexpr uint16_t kWrongP1P2 = 0x6A86;
constexpr uint16_t kWrongLe = 0x6C00;  // | exact count
constexpr uint16_t kInsNotSupported = 0x6D00;
constexpr uint16_t kClaNotSupported = 0x6E00;
constexpr uint16_t kNoDiagnosis = 0x6F00;
}  // namespace sw

// A short command APDU split into its parts. The 5-byte header form that
// T=0 readers send is read the usual way: with nothing behind it P3 is Le,
// with data behind it P3 is Lc, and one byte after the data is Le.
struct Apdu {
    uint8_t cla = 0;
    uint8_t ins = 0;
    uint8_t p1 = 0;
    uint8_t p2 = 0;
    std::vector<uint8_t> data;
    std::optional<uint8_t> le;  // the Le byte as sent (0 stands for 256)

    // Le as a byte count: 256 for a Le byte of 0, 0 when there is no Le.
    size_t ExpectedLength() const;
};

// False when the bytes are no well-formed short APDU (fewer than 4 bytes, or
// Lc disagreeing with the length).
bool ParseApdu(const uint8_t* bytes, size_t len, Apdu* apdu);

struct Response {
    std::vector<uint8_t> data;
    uint16_t sw = sw::kOk;

    static Response Status(uint16_t status) { return {{}, status}; }
    // Data followed by SW1 SW2.
    std::vector<uint8_t> ToBytes() const;
};

// 61xx / 6Cxx with the count in the low byte (a count of 256 is written 00).
uint16_t StatusWithCount(uint16_t base, size_t count);

}  // namespace emu
