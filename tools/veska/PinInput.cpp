// SPDX-License-Identifier: Apache-2.0
#include "PinInput.h"

#include <cerrno>
#include <cstring>

#include "Library.h"
#include "PinTerminal.h"

namespace veska_cli {

namespace {

// Reads one PIN line into a Pin, from a descriptor or from the terminal. PinReader::Read chooses
// the source, and ReadLine sees only the Next values it yields, so both sources share the same
// rules for line end, length and failure. A line that fails leaves the Pin empty.
Next ReadDescriptorByte(int fd, char* byte) {
    for (;;) {
        const long got = ReadOneByte(fd, byte);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return Next::kFailed;
        return got == 0 ? Next::kEnd : Next::kByte;
    }
}

// One line, byte by byte so that the next PIN stays in the descriptor. A
// restart discards what was read so far.
Outcome ReadLine(const NextByte& next, Pin* pin) {
    pin->Clear();
    for (;;) {
        char byte = 0;
        const Next got = next(&byte);
        if (got == Next::kRestart) {
            pin->Clear();
            continue;
        }
        if (got == Next::kFailed) {
            // Kept first, because later calls may change errno.
            const int error = errno;
            pin->Clear();
            return ToolFailure(Exit::kIo,
                               "cannot read the PIN: " + std::string(std::strerror(error)));
        }
        // The end of the input closes the line too, so a last line without a newline counts.
        if (got == Next::kEnd || byte == '\n') break;
        // Dropped so that a line ending in CR LF gives the same PIN as one ending in LF.
        if (byte == '\r') continue;
        const bool added = pin->Append(byte);
        byte = 0;
        if (!added) {
            pin->Clear();
            return ToolFailure(Exit::kPin, "the PIN is too long");
        }
    }
    if (pin->size() == 0) return ToolFailure(Exit::kPin, "no PIN given");
    return {};
}

}  // namespace

Failure PinLengthFailure() {
    return ToolFailure(Exit::kPin, "the card takes a PIN of 8 characters");
}

void Pin::Clear() {
    text_.Wipe();
    length_ = 0;
}

bool Pin::Append(char character) {
    // The array has one place more than kMaxLength, so a full PIN of 32 characters still ends in a
    // zero.
    if (length_ == kMaxLength) return false;
    text_[length_++] = character;
    return true;
}

Failure NoTerminalFailure() {
    return ToolFailure(Exit::kUsage, "no terminal to ask for the PIN; give it with --pin-fd N");
}

Outcome PinReader::Read(const char* prompt, Pin* pin) const {
    // Descriptor 0, standard input, counts as given; only negative values lead to the terminal.
    if (fd_ >= 0)
        return ReadLine([fd = fd_](char* byte) { return ReadDescriptorByte(fd, byte); }, pin);
    return ReadFromTerminal(prompt, [pin](const NextByte& next) { return ReadLine(next, pin); });
}

}  // namespace veska_cli
