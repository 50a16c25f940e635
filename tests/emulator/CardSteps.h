// SPDX-License-Identifier: Apache-2.0
// Scenario steps against one emulated card: control lines, resets and
// command APDUs with the answer expected, written as hex text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "emulator/CardEmulator.h"

namespace emu::test {

std::vector<uint8_t> Bytes(const std::string& hex);

// Upper-case hex of text bytes (PINs).
std::string HexOf(std::string_view text);

// '?' in the pattern stands for any hex digit (random data).
bool MatchesPattern(const std::string& hex, const std::string& pattern);

// A pattern of count bytes of anything.
std::string AnyBytes(size_t count);

// The card's whole answer (data and status word) as upper-case hex.
std::string Exchange(CardEmulator& card, const std::string& commandHex);

// Command texts.
std::string Hex8(unsigned value);
std::string Hex16(unsigned value);
std::string SelectCommand(uint16_t fileId);                               // 00 A4 00 00 02 FID
std::string ReadCommand(uint16_t offset, uint8_t le);                     // 00 B0 P1 P2 Le
std::string VerifyCommand(uint8_t reference, const std::string& pinHex);  // 00 20 00 ref Lc PIN
// bytes [offset, offset + count) of a file as hex.
std::string FileHex(const std::vector<uint8_t>& file, size_t offset, size_t count);

// One step: a control line (expected reply, or "!err" for a refusal), a
// reset, or a command APDU (expected answer pattern).
struct Step {
    enum Kind { kControl, kReset, kApdu } kind;
    std::string text;
    std::string expect;
};

Step Ctl(std::string line, std::string reply = "");
Step Cmd(std::string apdu, std::string answer);
Step Reset();

struct Scenario {
    std::string what;
    std::vector<Step> steps;
};

// Runs the steps on the card, reporting each failing step with the
// scenario's name and the step's number.
void RunSteps(CardEmulator& card, const Scenario& scenario);

}  // namespace emu::test
