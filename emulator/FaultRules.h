// SPDX-License-Identifier: Apache-2.0
// Fault injection: canned answers for chosen commands ("script") and answers
// handed out in GET RESPONSE pieces ("chain"). A rule matches a command whose
// bytes begin with its prefix; rules added later are checked first; a rule
// with a count is dropped once it has matched that often.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace emu {

class FaultRules {
  public:
    // times: how often the rule applies; none = for ever.
    void AddScript(std::vector<uint8_t> prefix, std::vector<uint8_t> response,
                   std::optional<unsigned> times);
    void AddChain(std::vector<uint8_t> prefix, std::optional<unsigned> times);
    void Clear();

    // The canned answer for this command, counting the use; none if no
    // script rule matches.
    std::optional<std::vector<uint8_t>> TakeScriptedAnswer(const std::vector<uint8_t>& command);
    // True (counting the use) when a chain rule matches this command.
    bool TakeChain(const std::vector<uint8_t>& command);

  private:
    struct Rule {
        std::vector<uint8_t> prefix;
        std::vector<uint8_t> response;
        std::optional<unsigned> remaining;
    };

    static std::optional<Rule> TakeMatching(std::vector<Rule>& rules,
                                            const std::vector<uint8_t>& command);

    std::vector<Rule> scripts_;
    std::vector<Rule> chains_;
};

}  // namespace emu
