// SPDX-License-Identifier: Apache-2.0
#include "emulator/vpcd/EmulatorProgram.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <thread>

namespace vpcd {
namespace {

using Clock = std::chrono::steady_clock;

// How long a connect keeps trying while the reader side is not listening
// yet (pcscd may still be starting), and how often it tries.
constexpr auto kConnectPatience = std::chrono::seconds(10);
constexpr auto kConnectRetryInterval = std::chrono::milliseconds(100);
// After the reader side dropped the link: how often to try to get back.
constexpr auto kReconnectInterval = std::chrono::milliseconds(500);

// One-byte messages from the reader driver.
constexpr uint8_t kPowerOff = 0x00;
constexpr uint8_t kPowerOn = 0x01;
constexpr uint8_t kReset = 0x02;
constexpr uint8_t kGetAtr = 0x04;

void WriteLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Multi-line replies travel as one line: items separated by blanks.
std::string OneLine(std::string text) {
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

std::string ReplyLine(bool ok, const std::string& text) {
    std::string line = ok ? "ok" : "err";
    if (!text.empty()) line += " " + OneLine(text);
    return line;
}

std::string_view Trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return line;
}

}  // namespace

EmulatorProgram::EmulatorProgram(Options options, std::unique_ptr<emu::CardEmulator> card)
    : options_(std::move(options)), card_(std::move(card)) {}

bool EmulatorProgram::ConnectWithRetry(std::string* error) {
    const auto giveUp = Clock::now() + kConnectPatience;
    while (!link_.Connect(options_.host, options_.port, error)) {
        if (Clock::now() >= giveUp) return false;
        std::this_thread::sleep_for(kConnectRetryInterval);
    }
    return true;
}

void EmulatorProgram::TryReconnect() {
    if (!inserted_ || link_.IsOpen() || Clock::now() < nextReconnect_) return;
    std::string error;
    if (!link_.Connect(options_.host, options_.port, &error)) {
        nextReconnect_ = Clock::now() + kReconnectInterval;
    }
}

int EmulatorProgram::PollTimeoutMs() const {
    if (!inserted_ || link_.IsOpen()) return -1;
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(nextReconnect_ - Clock::now());
    return static_cast<int>(std::max<long long>(0, wait.count()));
}

int EmulatorProgram::Run() {
    if (!options_.absent) {
        std::string error;
        if (!ConnectWithRetry(&error)) {
            std::fprintf(stderr, "veska-card-emu: cannot reach the reader: %s\n", error.c_str());
            return 1;
        }
        inserted_ = true;
    }
    WriteLine("ready");
    for (;;) {
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {link_.Fd(), POLLIN, 0}};
        const nfds_t count = link_.IsOpen() ? 2 : 1;
        if (poll(fds, count, PollTimeoutMs()) < 0 && errno != EINTR) return 1;
        if (count == 2 && fds[1].revents != 0) ServeReader();
        if (fds[0].revents != 0 && !ServeStdin()) return 0;
        TryReconnect();
    }
}

// The reader side closing the link is not a removal: the card stays
// inserted and the link is tried again until it comes back.
void EmulatorProgram::ServeReader() {
    std::vector<uint8_t> message;
    if (!link_.ReadMessage(&message)) {
        link_.Close();
        card_->Reset();
        nextReconnect_ = Clock::now() + kReconnectInterval;
        return;
    }
    const auto answer = AnswerReader(message);
    if (answer && !link_.WriteMessage(*answer)) link_.Close();
}

std::optional<std::vector<uint8_t>> EmulatorProgram::AnswerReader(
    const std::vector<uint8_t>& message) {
    if (message.size() != 1) return card_->Process(message.data(), message.size());
    switch (message[0]) {
        case kPowerOff:
        case kPowerOn:
        case kReset:
            card_->Reset();
            return std::nullopt;
        case kGetAtr:
            return card_->Atr();
        default:
            return std::nullopt;
    }
}

// False once the program should end (quit or end of input).
bool EmulatorProgram::ServeStdin() {
    char buffer[4096];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    if (got == 0) return false;
    pendingInput_.append(buffer, static_cast<size_t>(got));
    for (size_t end; (end = pendingInput_.find('\n')) != std::string::npos;) {
        const std::string line = pendingInput_.substr(0, end);
        pendingInput_.erase(0, end + 1);
        if (!HandleLine(line)) return false;
    }
    return true;
}

// Answers one control line with exactly one line; false after "quit".
bool EmulatorProgram::HandleLine(const std::string& rawLine) {
    const std::string line(Trimmed(rawLine));
    if (line == "quit") {
        WriteLine("ok");
        return false;
    }
    if (line == "remove") {
        WriteLine(RemoveCard());
    } else if (line == "insert") {
        WriteLine(InsertCard());
    } else {
        std::string reply;
        const bool ok = card_->Control(line, &reply);
        WriteLine(ReplyLine(ok, reply));
    }
    return true;
}

std::string EmulatorProgram::RemoveCard() {
    inserted_ = false;
    link_.Close();
    card_->Reset();
    return "ok";
}

std::string EmulatorProgram::InsertCard() {
    if (link_.IsOpen()) {
        inserted_ = true;
        return "ok";
    }
    std::string error;
    if (!ConnectWithRetry(&error)) return ReplyLine(false, "cannot reach the reader: " + error);
    inserted_ = true;
    return "ok";
}

}  // namespace vpcd
