// SPDX-License-Identifier: Apache-2.0
#include <fcntl.h>
#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>

#include "PinTerminal.h"

namespace veska_cli {

namespace {

// The terminal settings to restore when a signal ends or stops the program
// while the echo is off, and whether it was continued since.
int g_terminal = -1;
termios g_savedSettings{};
volatile sig_atomic_t g_continued = 0;
// Signals that end the program, and Ctrl-Z, which stops it.
constexpr int kLeaveSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

// Gives the echo back, then lets the signal do what it does by default once
// the handler returns (the handler is installed to reset itself): the program
// ends, or stops until it is continued. A program that Ctrl-Z does not stop
// (its process group has no shell to come back to) starts the prompt again
// as a continued one does.
void RestoreAndRaise(int signal) {
    const int savedErrno = errno;
    tcsetattr(g_terminal, TCSAFLUSH, &g_savedSettings);
    g_continued = 1;
    raise(signal);
    errno = savedErrno;
}

void NoteContinued(int) { g_continued = 1; }

void Install(int signal, void (*handler)(int), int flags, struct sigaction* previous) {
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_flags = flags;  // no SA_RESTART: a waiting read ends with EINTR
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, previous);
}

// The terminal with its echo off while the object lives. The echo comes back
// when a signal ends or stops the program; when the program is continued
// (after Ctrl-Z and fg, or a stop from elsewhere), the echo goes off again
// and the prompt starts anew: what was typed before is discarded.
class QuietTerminal {
  public:
    QuietTerminal(int fd, const char* prompt) : fd_(fd), prompt_(prompt) {
        if (tcgetattr(fd_, &saved_) != 0) return;
        g_terminal = fd_;
        g_savedSettings = saved_;
        g_continued = 0;
        InstallHandlers();
        quiet_ = saved_;
        quiet_.c_lflag &= static_cast<tcflag_t>(~(ECHO | ECHOE | ECHOK | ECHONL));
        active_ = tcsetattr(fd_, TCSAFLUSH, &quiet_) == 0;
    }
    ~QuietTerminal() {
        if (!installed_) return;
        if (active_) tcsetattr(fd_, TCSAFLUSH, &saved_);
        RestoreHandlers();
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    void ShowPrompt() const { Write(prompt_); }

    Next ReadByte(char* byte) {
        for (;;) {
            if (g_continued) {
                StartAgain();
                return Next::kRestart;
            }
            fd_set readable;
            FD_ZERO(&readable);
            FD_SET(fd_, &readable);
            if (pselect(fd_ + 1, &readable, nullptr, nullptr, nullptr, &waitMask_) < 0) {
                if (errno == EINTR) continue;
                return Next::kFailed;
            }
            const ssize_t got = read(fd_, byte, 1);  // the terminal does not block
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (got < 0) return Next::kFailed;
            return got == 0 ? Next::kEnd : Next::kByte;
        }
    }

    void Write(const char* text) const {
        if (write(fd_, text, std::strlen(text)) < 0) return;
    }

  private:
    // SIGCONT is taken only while waiting for input (pselect), so that a
    // continue between the check and the wait is never missed.
    void InstallHandlers() {
        sigset_t continueSignal;
        sigemptyset(&continueSignal);
        sigaddset(&continueSignal, SIGCONT);
        sigprocmask(SIG_BLOCK, &continueSignal, &savedMask_);
        waitMask_ = savedMask_;
        sigdelset(&waitMask_, SIGCONT);
        Install(SIGCONT, NoteContinued, 0, &savedContinue_);
        for (std::size_t i = 0; i < std::size(kLeaveSignals); ++i) {
            Install(kLeaveSignals[i], RestoreAndRaise, SA_RESETHAND, &savedLeave_[i]);
        }
        installed_ = true;
    }

    void RestoreHandlers() {
        for (std::size_t i = 0; i < std::size(kLeaveSignals); ++i) {
            sigaction(kLeaveSignals[i], &savedLeave_[i], nullptr);
        }
        sigaction(SIGCONT, &savedContinue_, nullptr);
        sigprocmask(SIG_SETMASK, &savedMask_, nullptr);
    }

    // After a stop the shell may have turned the echo on; input typed before
    // is flushed with the settings.
    void StartAgain() {
        g_continued = 0;
        Install(SIGTSTP, RestoreAndRaise, SA_RESETHAND, nullptr);
        if (active_) tcsetattr(fd_, TCSAFLUSH, &quiet_);
        Write("\n");
        ShowPrompt();
    }

    int fd_;
    const char* prompt_;
    termios saved_{};
    termios quiet_{};
    bool installed_ = false;  // the signal handlers
    bool active_ = false;     // the echo is off
    sigset_t savedMask_{};
    sigset_t waitMask_{};
    struct sigaction savedContinue_ {};
    struct sigaction savedLeave_[std::size(kLeaveSignals)]{};
};

}  // namespace

long ReadOneByte(int fd, char* byte) { return read(fd, byte, 1); }

Outcome ReadFromTerminal(const char* prompt, const LineReader& readLine) {
    const int tty = open("/dev/tty", O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (tty < 0) return NoTerminalFailure();
    Outcome outcome;
    {
        QuietTerminal terminal(tty, prompt);
        terminal.ShowPrompt();
        outcome = readLine([&terminal](char* byte) { return terminal.ReadByte(byte); });
        terminal.Write("\n");
    }
    close(tty);
    return outcome;
}

}  // namespace veska_cli
