// SPDX-License-Identifier: Apache-2.0
// A child program of the test bench: started with fork/exec, tied to the thread that started it
// (it gets SIGKILL when that thread ends), stopped with SIGTERM and then SIGKILL.
#pragma once

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace testbench {

class ChildProcess {
  public:
    struct Options {
        std::vector<std::string> argv;  // argv[0] is the program's absolute path
        // Standard input and output become one end of a socket pair that the parent talks over
        // (WriteLine / ReadLine); otherwise standard input is /dev/null and standard output goes
        // to logPath like standard error.
        bool talk = false;
        std::string logPath;  // standard error (and output without talk); empty: /dev/null
    };

    // Starts the program. Returns null and sets *error when it cannot be started (including a
    // failed exec, which is reported by the child before it ends).
    static std::unique_ptr<ChildProcess> Spawn(const Options& options, std::string* error);

    ~ChildProcess();  // Stop() with a short grace period
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    const std::string& LogPath() const { return logPath_; }

    // Writes text followed by a line feed; false when the child no longer reads.
    bool WriteLine(const std::string& text);
    // Reads one line (without its line feed); false on end of file or when the timeout passes.
    bool ReadLine(std::string* line, std::chrono::milliseconds timeout);
    // Closes the parent's sending direction: the child reads end of file.
    void CloseInput();

    // True while the child has not ended. Reaps it when it has.
    bool Running();
    // Waits up to timeout for the child to end on its own. True when it has ended.
    bool WaitForExit(std::chrono::milliseconds timeout);
    // Sends SIGTERM, waits up to grace, then SIGKILL; always reaps the child.
    void Stop(std::chrono::milliseconds grace);
    // The wait status of the ended child (valid once Running() is false).
    int ExitStatus() const { return status_; }

  private:
    ChildProcess(pid_t pid, int channel, std::string logPath)
        : pid_(pid), channel_(channel), logPath_(std::move(logPath)) {}
    bool Reap(int flags);

    pid_t pid_;
    int channel_;  // our end of the socket pair, -1 without talk
    std::string logPath_;
    std::string pending_;  // bytes read past the last returned line
    bool ended_ = false;
    int status_ = 0;
};

// The last lines of a log file, for error messages.
std::string LogTail(const std::string& path, std::size_t maxLines = 8);

// Blocks SIGINT, SIGTERM and SIGHUP in the calling thread before any child
// starts (children unblock them again) and returns the set, for a signalfd.
sigset_t BlockStopSignals();

}  // namespace testbench
