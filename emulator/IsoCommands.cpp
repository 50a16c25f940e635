// SPDX-License-Identifier: Apache-2.0
#include "emulator/IsoCommands.h"

#include <algorithm>

#include "emulator/Random.h"

namespace emu {
namespace {

constexpr uint8_t kInsGetChallenge = 0x84;
constexpr uint8_t kInsGetResponse = 0xC0;
constexpr size_t kDefaultChallengeLength = 8;  // asked for with Le = 00
constexpr size_t kSecureChallengeLength = 8;   // what a session key is made from

bool HasZeroP1P2(const Apdu& command) { return command.p1 == 0 && command.p2 == 0; }

// 00 84 00 00 Le: Le random bytes. The first 8 become the challenge of the
// next secured command; a shorter answer leaves no challenge.
Response GetChallenge(CardState& card, const Apdu& command) {
    if (!command.data.empty() || !command.le) return Response::Status(sw::kWrongLength);
    if (!HasZeroP1P2(command)) return Response::Status(sw::kWrongP1P2);
    Response answer;
    answer.data.resize(*command.le == 0 ? kDefaultChallengeLength : *command.le);
    FillRandom(answer.data.data(), answer.data.size());
    std::vector<uint8_t>& challenge = card.session.challenge;
    challenge.clear();
    if (answer.data.size() >= kSecureChallengeLength) {
        challenge.assign(answer.data.begin(),
                         answer.data.begin() + static_cast<long>(kSecureChallengeLength));
    }
    return answer;
}

// Hands out the first count bytes of the pending data; what is left stays
// pending and is announced with 61xx.
Response DeliverPending(std::optional<PendingResponse>& slot, size_t count) {
    PendingResponse& pending = *slot;
    Response answer;
    answer.data.assign(pending.data.begin(), pending.data.begin() + static_cast<long>(count));
    pending.data.erase(pending.data.begin(), pending.data.begin() + static_cast<long>(count));
    if (pending.data.empty()) {
        answer.sw = pending.finalSw;
        slot.reset();
    } else {
        answer.sw = StatusWithCount(sw::kBytesRemaining, pending.data.size());
    }
    return answer;
}

// 00 C0 00 00 Le: the next Le bytes of an answer announced with 61xx. A Le
// of 00 takes up to 256 bytes; a Le beyond what is left gives 6Cxx with the
// count that is left, and the data stays pending.
Response GetResponse(CardState& card, const Apdu& command) {
    std::optional<PendingResponse>& slot = card.session.pending;
    if (!slot) return Response::Status(sw::kConditionsNotSatisfied);
    if (!command.data.empty() || !command.le) return Response::Status(sw::kWrongLength);
    if (!HasZeroP1P2(command)) return Response::Status(sw::kWrongP1P2);
    const size_t left = slot->data.size();
    const size_t wanted = command.ExpectedLength();
    if (*command.le != 0 && wanted > left) {
        return Response::Status(StatusWithCount(sw::kWrongLe, left));
    }
    return DeliverPending(slot, std::min(wanted, left));
}

}  // namespace

bool IsGetResponse(const Apdu& command) {
    return command.cla == 0x00 && command.ins == kInsGetResponse;
}

void AddIsoCommands(CommandTable& table) {
    table.Add(kInsGetChallenge, {0x00}, GetChallenge);
    table.Add(kInsGetResponse, {0x00}, GetResponse);
}

}  // namespace emu
