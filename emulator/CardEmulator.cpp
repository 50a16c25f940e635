// SPDX-License-Identifier: Apache-2.0
#include "emulator/CardEmulator.h"

#include <charconv>
#include <sstream>
#include <string_view>

#include "emulator/IsoCommands.h"
#include "platform/HexText.h"

namespace emu {
namespace {

// The history keeps this many commands; older ones are dropped.
constexpr size_t kHistoryLimit = 10000;

// "-" stands for no bytes at all (an empty prefix matches every command).
constexpr std::string_view kNoBytes = "-";

// Any run of white space separates words, so an argument cannot contain a blank, and a blank line
// gives no words.
std::vector<std::string> SplitWords(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// The reply is written only on failure; on success it stays as the caller left it.
bool ParseBytesArgument(const std::string& text, std::vector<uint8_t>* bytes, std::string* reply) {
    if (text == kNoBytes) {
        bytes->clear();
        return true;
    }
    if (platform::ParseHex(text, bytes)) return true;
    *reply = "not hex: " + text;
    return false;
}

// A positive count, or none when the argument is not given.
bool ParseTimesArgument(const std::vector<std::string>& args, size_t index,
                        std::optional<unsigned>* times, std::string* reply) {
    times->reset();
    if (args.size() <= index) return true;
    const std::string& text = args[index];
    unsigned value = 0;
    // from_chars takes no sign or leading blank for an unsigned and reports overflow. Comparing
    // end with the end of the text refuses trailing characters, as in "3x".
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (status != std::errc() || end != text.data() + text.size() || value == 0) {
        *reply = "bad count: " + text;
        return false;
    }
    *times = value;
    return true;
}

// Both bounds are inclusive. Handlers call this first in their conditions, which makes their later
// use of args[0] and args[1] valid.
bool CheckArgumentCount(const std::vector<std::string>& args, size_t least, size_t most,
                        std::string* reply) {
    if (args.size() >= least && args.size() <= most) return true;
    *reply = "wrong number of arguments";
    return false;
}

}  // namespace

// state_ is declared before commands_ and so is built first. The family has to be read from
// state_, because profile has already been moved from.
CardEmulator::CardEmulator(CardProfile profile)
    : state_(std::move(profile)), commands_(BuildCommandTable(state_.profile.family)) {}

std::unique_ptr<CardEmulator> CardEmulator::Load(const std::string& path, std::string* error) {
    CardProfile profile;
    if (!LoadCardProfile(path, &profile, error)) return nullptr;
    return std::make_unique<CardEmulator>(std::move(profile));
}

// The card's memory (PIN, retry counter, files) stays; the session goes.
void CardEmulator::Reset() { state_.session = SessionState{}; }

std::vector<uint8_t> CardEmulator::Process(const uint8_t* apdu, size_t len) {
    std::vector<uint8_t> command;
    // A null pointer counts as a command of no bytes: it is recorded too and, unless a script rule
    // takes it, is answered with 6700.
    if (apdu != nullptr) command.assign(apdu, apdu + len);
    // Recording comes before the rules, so the history also holds commands that a script rule
    // answers.
    RecordHistory(command);
    // A scripted answer stands in for the card: the card never sees the
    // command, so its session state stays as it was.
    if (auto scripted = rules_.TakeScriptedAnswer(command)) return std::move(*scripted);
    return Answer(command).ToBytes();
}

Response CardEmulator::Answer(const std::vector<uint8_t>& command) {
    Apdu apdu;
    if (!ParseApdu(command.data(), command.size(), &apdu)) {
        // A malformed command is also another command, so it drops the waiting data just as a
        // well-formed one does.
        state_.session.pending.reset();
        return Response::Status(sw::kWrongLength);
    }
    const bool getResponse = IsGetResponse(apdu);
    // Data waiting for GET RESPONSE is lost once any other command comes.
    if (!getResponse) state_.session.pending.reset();
    Response answer = commands_.Dispatch(state_, apdu);
    // TakeChain stands last so that the chain rules are not asked about GET RESPONSE or about an
    // answer without data. Chaining a GET RESPONSE answer would store its piece as new waiting
    // data and announce it again.
    if (!getResponse && !answer.data.empty() && rules_.TakeChain(command)) {
        return HandOutInPieces(std::move(answer));
    }
    return answer;
}

// T=0 style: the card announces the data with 61xx and keeps it for GET
// RESPONSE; the answer's own status word comes with the last piece.
Response CardEmulator::HandOutInPieces(Response answer) {
    // The count has to be taken before the data is moved away. An answer of 20 bytes with 9000
    // becomes a bare 6114, while the bytes and the 9000 wait in the session.
    const size_t count = answer.data.size();
    state_.session.pending = PendingResponse{std::move(answer.data), answer.sw};
    return Response::Status(StatusWithCount(sw::kBytesRemaining, count));
}

void CardEmulator::RecordHistory(std::vector<uint8_t> command) {
    // The oldest command goes before the new one comes in, so the size never exceeds the limit.
    if (history_.size() == kHistoryLimit) history_.pop_front();
    history_.push_back(std::move(command));
}

bool CardEmulator::Control(const std::string& line, std::string* reply) {
    using Handler = bool (CardEmulator::*)(const Arguments&, std::string*);
    struct Command {
        std::string_view name;
        Handler handler;
    };
    // Names are compared exactly, case included. A new control command needs its handler and one
    // line here.
    static constexpr Command kCommands[] = {
        {"script", &CardEmulator::ControlScript},
        {"chain", &CardEmulator::ControlChain},
        {"clear", &CardEmulator::ControlClear},
        {"history", &CardEmulator::ControlHistory},
        {"history-clear", &CardEmulator::ControlHistoryClear},
        {"info", &CardEmulator::ControlInfo},
    };
    // Handlers rely on an empty reply: ControlHistory uses it to tell whether a line break is due.
    reply->clear();
    std::vector<std::string> words = SplitWords(line);
    if (words.empty()) {
        *reply = "empty command";
        return false;
    }
    // A copy, because the erase below shifts the remaining words down over the first one.
    const std::string name = words.front();
    words.erase(words.begin());
    for (const Command& command : kCommands) {
        if (command.name == name) return (this->*command.handler)(words, reply);
    }
    *reply = "unknown command: " + name;
    return false;
}

// script <prefix> <response> [times]
bool CardEmulator::ControlScript(const Arguments& args, std::string* reply) {
    std::vector<uint8_t> prefix;
    std::vector<uint8_t> response;
    std::optional<unsigned> times;
    // The chain stops at the first failing check, so the reply names that problem and no rule is
    // added from a line that is partly valid.
    if (!CheckArgumentCount(args, 2, 3, reply) || !ParseBytesArgument(args[0], &prefix, reply) ||
        !ParseBytesArgument(args[1], &response, reply) ||
        !ParseTimesArgument(args, 2, &times, reply)) {
        return false;
    }
    rules_.AddScript(std::move(prefix), std::move(response), times);
    return true;
}

// chain <prefix> [times]
bool CardEmulator::ControlChain(const Arguments& args, std::string* reply) {
    std::vector<uint8_t> prefix;
    std::optional<unsigned> times;
    if (!CheckArgumentCount(args, 1, 2, reply) || !ParseBytesArgument(args[0], &prefix, reply) ||
        !ParseTimesArgument(args, 1, &times, reply)) {
        return false;
    }
    rules_.AddChain(std::move(prefix), times);
    return true;
}

// Drops the fault rules alone; the card's state and the history stay.
bool CardEmulator::ControlClear(const Arguments& args, std::string* reply) {
    if (!CheckArgumentCount(args, 0, 0, reply)) return false;
    rules_.Clear();
    return true;
}

bool CardEmulator::ControlHistory(const Arguments& args, std::string* reply) {
    if (!CheckArgumentCount(args, 0, 0, reply)) return false;
    // Oldest first. A command of no bytes is shown as "-", which keeps it visible and makes the
    // emptiness test work for the item after it.
    for (const std::vector<uint8_t>& command : history_) {
        if (!reply->empty()) reply->push_back('\n');
        reply->append(command.empty() ? std::string(kNoBytes) : platform::ToHex(command));
    }
    return true;
}

bool CardEmulator::ControlHistoryClear(const Arguments& args, std::string* reply) {
    if (!CheckArgumentCount(args, 0, 0, reply)) return false;
    history_.clear();
    return true;
}

// info: "family=<family> atr=<hex>"
bool CardEmulator::ControlInfo(const Arguments& args, std::string* reply) {
    if (!CheckArgumentCount(args, 0, 0, reply)) return false;
    *reply = "family=" + std::string(FamilyName(state_.profile.family)) +
             " atr=" + platform::ToHex(Atr());
    return true;
}

}  // namespace emu
