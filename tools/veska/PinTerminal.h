// SPDX-License-Identifier: Apache-2.0
// Where a PIN line comes from, one byte at a time: the terminal with its echo
// off, or a file descriptor. One file per system (PinTerminalPosix.cpp,
// PinTerminalWin32.cpp); PinInput.cpp reads the line.
#pragma once

#include <functional>

#include "Output.h"

namespace veska_cli {

// kRestart: the prompt was shown anew and what was read so far is void.
enum class Next { kByte, kEnd, kFailed, kRestart };
using NextByte = std::function<Next(char*)>;
using LineReader = std::function<Outcome(const NextByte&)>;

// The system's read of one byte from the descriptor: 1, 0 at its end, or -1
// with errno set.
long ReadOneByte(int fd, char* byte);

// Shows the prompt on the terminal, turns its echo off, reads one line with
// readLine and gives the echo back, also when the program is interrupted.
Outcome ReadFromTerminal(const char* prompt, const LineReader& readLine);

// The failure when there is no terminal to ask.
Failure NoTerminalFailure();

}  // namespace veska_cli
