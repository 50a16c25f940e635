// SPDX-License-Identifier: Apache-2.0
// The holder's PIN: typed at the terminal without echo, or one line read from
// a file descriptor that a script hands over. Never taken from the command
// line or the environment; wiped when it goes.
#pragma once

#include <cstddef>

#include "Output.h"
#include "platform/SecretBuffer.h"

namespace veska_cli {

class Pin {
  public:
    static constexpr std::size_t kMaxLength = 32;
    // Zero-terminated, zero-filled behind the PIN.
    const char* c_str() const { return text_.data(); }
    std::size_t size() const { return length_; }
    // The argument for the library exports that take exactly eight bytes.
    bool HasEightCharacters() const { return length_ == 8; }

    // Wipes the PIN.
    void Clear();
    // False when the PIN is full.
    bool Append(char character);

  private:
    platform::SecretArray<char, kMaxLength + 1> text_;
    std::size_t length_ = 0;
};

class PinReader {
  public:
    // fd < 0: the controlling terminal. There, the echo is off while the PIN
    // is typed; when the program is stopped (Ctrl-Z) and continued, the
    // prompt starts again and what was typed before is discarded.
    explicit PinReader(int fd) : fd_(fd) {}
    Outcome Read(const char* prompt, Pin* pin) const;

  private:
    int fd_;
};

// The failure for a PIN that is not eight characters long where the card
// takes eight.
Failure PinLengthFailure();

}  // namespace veska_cli
