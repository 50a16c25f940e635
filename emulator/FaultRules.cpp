// SPDX-License-Identifier: Apache-2.0
#include "emulator/FaultRules.h"

#include <algorithm>

namespace emu {
namespace {

// An empty prefix matches every command.
bool StartsWith(const std::vector<uint8_t>& bytes, const std::vector<uint8_t>& prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

}  // namespace

void FaultRules::AddScript(std::vector<uint8_t> prefix, std::vector<uint8_t> response,
                           std::optional<unsigned> times) {
    scripts_.push_back({std::move(prefix), std::move(response), times});
}

void FaultRules::AddChain(std::vector<uint8_t> prefix, std::optional<unsigned> times) {
    chains_.push_back({std::move(prefix), {}, times});
}

void FaultRules::Clear() {
    scripts_.clear();
    chains_.clear();
}

std::optional<FaultRules::Rule> FaultRules::TakeMatching(std::vector<Rule>& rules,
                                                         const std::vector<uint8_t>& command) {
    for (auto rule = rules.rbegin(); rule != rules.rend(); ++rule) {
        if (!StartsWith(command, rule->prefix)) continue;
        // Copied first, because the erase below destroys the rule.
        Rule matched = *rule;
        // A count of 2 drops to 1, then to 0 and the rule goes. base() points one element past a
        // reverse iterator's own, so next(rule).base() is the matched rule.
        if (rule->remaining && --*rule->remaining == 0) rules.erase(std::next(rule).base());
        return matched;
    }
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> FaultRules::TakeScriptedAnswer(
    const std::vector<uint8_t>& command) {
    std::optional<Rule> rule = TakeMatching(scripts_, command);
    if (!rule) return std::nullopt;
    return std::move(rule->response);
}

bool FaultRules::TakeChain(const std::vector<uint8_t>& command) {
    return TakeMatching(chains_, command).has_value();
}

}  // namespace emu
