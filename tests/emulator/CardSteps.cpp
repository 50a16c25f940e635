// SPDX-License-Identifier: Apache-2.0
#include "CardSteps.h"

#include <gtest/gtest.h>

#include "platform/HexText.h"

namespace emu::test {

std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ParseHex(hex, &bytes)) << hex;
    return bytes;
}

std::string HexOf(std::string_view text) {
    return platform::ToHex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

bool MatchesPattern(const std::string& hex, const std::string& pattern) {
    if (hex.size() != pattern.size()) return false;
    for (size_t i = 0; i < hex.size(); ++i) {
        if (pattern[i] != '?' && pattern[i] != hex[i]) return false;
    }
    return true;
}

std::string AnyBytes(size_t count) { return std::string(count * 2, '?'); }

std::string Exchange(CardEmulator& card, const std::string& commandHex) {
    const std::vector<uint8_t> command = Bytes(commandHex);
    return platform::ToHex(card.Process(command.data(), command.size()));
}

std::string Hex8(unsigned value) {
    // Keeps the low eight bits, which Hex16 relies on: for 0x1007 it joins Hex8(0x10) and
    // Hex8(0x1007), giving "10" and "07".
    const uint8_t byte = static_cast<uint8_t>(value);
    return platform::ToHex(&byte, 1);
}

std::string Hex16(unsigned value) { return Hex8(value >> 8) + Hex8(value); }

std::string SelectCommand(uint16_t fileId) { return "00A4000002" + Hex16(fileId); }

std::string ReadCommand(uint16_t offset, uint8_t le) { return "00B0" + Hex16(offset) + Hex8(le); }

std::string VerifyCommand(uint8_t reference, const std::string& pinHex) {
    // Two digits make one byte, so 16 digits give an Lc of 08. The PIN must be whole bytes, at
    // most 255 of them.
    return "002000" + Hex8(reference) + Hex8(static_cast<unsigned>(pinHex.size() / 2)) + pinHex;
}

// Does no range check: the caller must keep offset + count within the file.
std::string FileHex(const std::vector<uint8_t>& file, size_t offset, size_t count) {
    return platform::ToHex(file.data() + offset, count);
}

Step Ctl(std::string line, std::string reply) {
    return {Step::kControl, std::move(line), std::move(reply)};
}

Step Cmd(std::string apdu, std::string answer) {
    return {Step::kApdu, std::move(apdu), std::move(answer)};
}

Step Reset() { return {Step::kReset, "", ""}; }

void RunSteps(CardEmulator& card, const Scenario& scenario) {
    int index = 0;
    for (const Step& step : scenario.steps) {
        SCOPED_TRACE(scenario.what + ", step " + std::to_string(index++) + " " + step.text);
        if (step.kind == Step::kReset) {
            card.Reset();
        } else if (step.kind == Step::kControl) {
            std::string reply;
            const bool ok = card.Control(step.text, &reply);
            // For a refusal only the result counts and the reply text is ignored; an accepted line
            // must match its reply exactly, even an empty one.
            if (step.expect == "!err") {
                EXPECT_FALSE(ok);
            } else {
                EXPECT_TRUE(ok) << reply;
                EXPECT_EQ(reply, step.expect);
            }
        } else {
            const std::string answer = Exchange(card, step.text);
            EXPECT_TRUE(MatchesPattern(answer, step.expect)) << answer;
        }
    }
}

}  // namespace emu::test
