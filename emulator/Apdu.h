// SPDX-License-Identifier: Apache-2.0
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
constexpr uint16_t kEndOfFileReached = 0x6282;
constexpr uint16_t kVerificationFailed = 0x6300;
constexpr uint16_t kTriesLeft = 0x63C0;  // | tries left (0..15)
constexpr uint16_t kWrongLength = 0x6700;
constexpr uint16_t kSecurityNotSatisfied = 0x6982;
constexpr uint16_t kPinBlocked = 0x6983;
constexpr uint16_t kConditionsNotSatisfied = 0x6985;
constexpr uint16_t kNoFileSelected = 0x6986;
constexpr uint16_t kSecureMessagingWrong = 0x6988;
constexpr uint16_t kWrongData = 0x6A80;
constexpr uint16_t kFileNotFound = 0x6A82;
constexpr uint16_t kFileTooSmall = 0x6A84;
constexpr uint16_t kWrongP1P2 = 0x6A86;
constexpr uint16_t kReferenceNotFound = 0x6A88;
constexpr uint16_t kOffsetOutsideFile = 0x6B00;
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

// The status word for a command of the wrong shape: 6A86 when P1 P2 are not
// the ones given, 6700 when the data field does not hold dataLength bytes.
// None when the command fits. A trailing Le is not looked at.
std::optional<uint16_t> CheckShape(const Apdu& command, uint8_t p1, uint8_t p2, size_t dataLength);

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
