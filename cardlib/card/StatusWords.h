// SPDX-License-Identifier: Apache-2.0
// Turning a card's answer into a result code. A card exchange returns either
// the card's status word (SW1 in bits 15..8, 0x9000 = success) or an error
// code of the reader layer; every card operation maps the results it expects
// with a small table of rules of its own, kept next to the operation.
#pragma once

#include <span>

namespace vk {

inline constexpr int kSwSuccess = 0x9000;

// Status words are below 0xA000; the library's error codes are 50100 or above.
constexpr bool IsStatusWord(int result) { return result >= 0 && result < 0xA000; }
constexpr int Sw1(int statusWord) { return (statusWord >> 8) & 0xFF; }
constexpr int Sw2(int statusWord) { return statusWord & 0xFF; }

// A rule matches a status word whose bits under mask equal statusWord; a rule
// with mask 0 matches every result, error codes included (the "any other"
// row that ends each table). With addsRetryCount the low four bits of the
// result are added to code, capped at 9 (the PIN retry counts).
struct StatusRule {
    int statusWord;
    int mask;
    int code;
    bool addsRetryCount = false;
};

inline constexpr int kWholeWord = 0xFFFF;
inline constexpr int kSw1Only = 0xFF00;
inline constexpr int kAllButLowNibble = 0xFFF0;
inline constexpr int kAnyResult = 0;

// The code of the first rule that matches; the result itself when none does.
int MapStatus(int result, std::span<const StatusRule> rules);

}  // namespace vk
