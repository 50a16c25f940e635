// SPDX-License-Identifier: Apache-2.0
#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "PinTerminal.h"

namespace veska_cli {

namespace {

// The console input and the mode to give back when Ctrl-C or Ctrl-Break ends
// the program while the echo is off: the mode belongs to the console, which
// outlives the program.
std::atomic<HANDLE> g_console{INVALID_HANDLE_VALUE};
DWORD g_savedMode = 0;

BOOL WINAPI RestoreOnInterrupt(DWORD) {
    const HANDLE console = g_console.load();
    if (console != INVALID_HANDLE_VALUE) SetConsoleMode(console, g_savedMode);
    return FALSE;  // the next handler (by default: the program ends)
}

HANDLE OpenConsole(const char* name) {
    return CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

// The console with its echo off while the object lives: line input as typed,
// Ctrl-C still handled by the system.
class QuietConsole {
  public:
    QuietConsole() : input_(OpenConsole("CONIN$")), output_(OpenConsole("CONOUT$")) {
        if (input_ == INVALID_HANDLE_VALUE || !GetConsoleMode(input_, &saved_)) return;
        g_savedMode = saved_;
        g_console = input_;
        SetConsoleCtrlHandler(RestoreOnInterrupt, TRUE);
        const DWORD quiet = (saved_ | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                            ~static_cast<DWORD>(ENABLE_ECHO_INPUT);
        active_ = SetConsoleMode(input_, quiet) != 0;
        if (!active_) Release();
    }
    ~QuietConsole() {
        if (active_) {
            SetConsoleMode(input_, saved_);
            Release();
        }
        if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
        if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    }
    QuietConsole(const QuietConsole&) = delete;
    QuietConsole& operator=(const QuietConsole&) = delete;

    // False when there is no console or its echo cannot be turned off.
    bool Active() const { return active_; }

    Next ReadByte(char* byte) const {
        DWORD got = 0;
        if (!ReadFile(input_, byte, 1, &got, nullptr)) {
            errno = EIO;
            return Next::kFailed;
        }
        return got == 0 ? Next::kEnd : Next::kByte;
    }

    void Write(const char* text) const {
        DWORD written = 0;
        if (output_ != INVALID_HANDLE_VALUE)
            WriteFile(output_, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    }

  private:
    void Release() {
        SetConsoleCtrlHandler(RestoreOnInterrupt, FALSE);
        g_console = INVALID_HANDLE_VALUE;
    }

    HANDLE input_;
    HANDLE output_;
    DWORD saved_ = 0;
    bool active_ = false;
};

}  // namespace

// A descriptor of the C runtime: 0 is standard input, so a script pipes the
// PIN in with --pin-fd 0.
long ReadOneByte(int fd, char* byte) { return _read(fd, byte, 1); }

// The prompt goes to the console itself (CONIN$, CONOUT$), also when standard
// input and output are redirected; a program without a console has no one to
// ask.
Outcome ReadFromTerminal(const char* prompt, const LineReader& readLine) {
    const QuietConsole console;
    if (!console.Active()) return NoTerminalFailure();
    console.Write(prompt);
    Outcome outcome = readLine([&console](char* byte) { return console.ReadByte(byte); });
    console.Write("\r\n");
    return outcome;
}

}  // namespace veska_cli
