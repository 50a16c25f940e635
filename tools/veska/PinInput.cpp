#include "PinInput.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "Library.h"

namespace veska_cli {

namespace {

// The terminal settings to restore when a signal ends the program while the
// echo is off.
int g_terminal = -1;
termios g_savedSettings{};
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

void RestoreAndStop(int signal) {
    tcsetattr(g_terminal, TCSAFLUSH, &g_savedSettings);
    std::signal(signal, SIG_DFL);
    raise(signal);
}

// Echo stays off while the object lives, and comes back also when the user
// interrupts.
class EchoOff {
  public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        g_terminal = fd_;
        g_savedSettings = saved_;
        for (const int signal : kStopSignals) std::signal(signal, RestoreAndStop);
        termios quiet = saved_;
        quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
        for (const int signal : kStopSignals) std::signal(signal, SIG_DFL);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    int fd_;
    termios saved_{};
    bool active_ = false;
};

void WriteText(int fd, const char* text) {
    const std::size_t length = std::strlen(text);
    if (write(fd, text, length) < 0) return;
}

}  // namespace

Failure PinLengthFailure() {
    return ToolFailure(Exit::kPin, "the card takes a PIN of 8 characters");
}

Outcome PinReader::Read(const char* prompt, Pin* pin) const {
    return fd_ >= 0 ? ReadLine(fd_, pin) : ReadFromTerminal(prompt, pin);
}

// One line, byte by byte so that the next PIN stays in the descriptor.
Outcome PinReader::ReadLine(int fd, Pin* pin) const {
    pin->text_.Wipe();
    pin->length_ = 0;
    for (;;) {
        char byte = 0;
        const ssize_t got = read(fd, &byte, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            return ToolFailure(Exit::kIo,
                               "cannot read the PIN: " + std::string(std::strerror(errno)));
        if (got == 0 || byte == '\n') break;
        if (byte == '\r') continue;
        if (pin->length_ == Pin::kMaxLength) {
            pin->text_.Wipe();
            return ToolFailure(Exit::kPin, "the PIN is too long");
        }
        pin->text_[pin->length_++] = byte;
        byte = 0;
    }
    if (pin->length_ == 0) return ToolFailure(Exit::kPin, "no PIN given");
    return {};
}

Outcome PinReader::ReadFromTerminal(const char* prompt, Pin* pin) const {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC);
    if (tty < 0) {
        return ToolFailure(Exit::kUsage, "no terminal to ask for the PIN; give it with --pin-fd N");
    }
    Outcome outcome;
    {
        EchoOff quiet(tty);
        WriteText(tty, prompt);
        outcome = ReadLine(tty, pin);
        WriteText(tty, "\n");
    }
    close(tty);
    return outcome;
}

}  // namespace veska_cli
