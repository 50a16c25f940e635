// SPDX-License-Identifier: Apache-2.0
#include "card/StatusWords.h"

#include "common/ErrorCodes.h"

namespace vk {
namespace {

bool Matches(const StatusRule& rule, int result) {
    if (rule.mask == kAnyResult) return true;
    return IsStatusWord(result) && (result & rule.mask) == rule.statusWord;
}

}  // namespace

int MapStatus(int result, std::span<const StatusRule> rules) {
    for (const StatusRule& rule : rules) {
        if (!Matches(rule, result)) continue;
        // For example, 0x63C2 with kPinChangeFailed gives 51102.
        return rule.addsRetryCount ? err::WithRetryCount(rule.code, result & 0x0F) : rule.code;
    }
    return result;
}

}  // namespace vk
