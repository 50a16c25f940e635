// SPDX-License-Identifier: Apache-2.0
// Runs the veska tool as a user would: a child process with its own standard
// output and error, a PIN handed over on a descriptor or typed at a
// pseudo-terminal, and the test bench's PC/SC service in its environment.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cli_test {

struct RunResult {
    int status = -1;              // the exit status, or -1 when the tool did not exit normally
    std::string out;              // standard output
    std::string err;              // standard error (when it is no terminal)
    std::string terminal;         // what the tool wrote to its terminal
    bool terminalEchoes = false;  // the terminal's echo setting after the tool ended
    int signal = 0;               // the signal that ended the tool, if one did
};

struct RunOptions {
    // Written to descriptor 3 of the tool, which then closes.
    std::optional<std::string> pinFd3;
    // Run with a pseudo-terminal as controlling terminal; once the terminal
    // shows each prompt in turn, the matching line is typed.
    std::vector<std::pair<std::string, std::string>> typedAfterPrompt;
    // Runs once the first prompt has shown, before its line is typed: what
    // happens while the tool waits for the person (a card taken out).
    std::function<void()> atFirstPrompt;
    bool terminal = false;
    // Standard error, or standard output, goes to the terminal too.
    bool stderrOnTerminal = false;
    bool stdoutOnTerminal = false;
    // Files the tool writes may grow to this many bytes (0: no limit); a
    // write beyond fails with EFBIG.
    long fileSizeLimit = 0;
};

RunResult RunVeska(const std::vector<std::string>& arguments, const RunOptions& options = {});
// A copy of the tool elsewhere (a relocated install), run the same way.
RunResult RunVeskaAt(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options = {});
// The test bench's program veska-bench, with no input.
RunResult RunBench(const std::vector<std::string>& arguments);

// A tool that keeps running (readers --watch): its standard output line by line.
class RunningVeska {
  public:
    // With withStderr, standard error comes in the same lines as standard output.
    explicit RunningVeska(const std::vector<std::string>& arguments, bool withStderr = false);
    ~RunningVeska();
    RunningVeska(const RunningVeska&) = delete;
    RunningVeska& operator=(const RunningVeska&) = delete;

    // The next line of standard output, or nullopt when none came in time.
    std::optional<std::string> NextLine(std::chrono::seconds patience = std::chrono::seconds(30));
    // Sends the signal and returns the exit status (0: no signal, waits for the end).
    int Stop(int signal);

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
};

// The tool run by a small job-control shell on a pseudo-terminal, as a user
// at a terminal runs it: the shell gives the terminal to the tool; when the
// tool stops it takes the terminal back and turns the echo on, as shells do;
// Continue() is the shell's fg.
class TerminalJob {
  public:
    explicit TerminalJob(const std::vector<std::string>& arguments);
    ~TerminalJob();
    TerminalJob(const TerminalJob&) = delete;
    TerminalJob& operator=(const TerminalJob&) = delete;

    // Waits until the terminal shows the text after what earlier waits found.
    bool WaitFor(const std::string& text);
    // Types at the terminal (control characters included: "\x1a" is Ctrl-Z).
    void Type(const std::string& text);
    // Stops the tool with SIGSTOP, as another process may.
    void SendStop();
    // Waits until the shell has seen the tool stop and taken the terminal back.
    bool WaitUntilStopped();
    // fg: the terminal goes back to the tool, which gets SIGCONT.
    void Continue();
    // The terminal's echo setting now.
    bool Echoes() const;
    // Waits for the tool to end.
    RunResult Finish();

  private:
    bool ReadShellLine(std::string* line);
    void Collect(int waitMs);
    pid_t shell_ = -1;
    pid_t tool_ = -1;
    int master_ = -1, slave_ = -1, out_ = -1, err_ = -1, shellStatus_ = -1, shellControl_ = -1;
    std::string terminal_, outText_, errText_, shellText_;
    std::size_t found_ = 0;
};

// Values out of JSON text, read by python3's json module (an outside parser):
// the value at the path ("readers/0/name"), as text; nullopt when the text is
// no JSON or the path leads nowhere.
std::optional<std::string> JsonValue(const std::string& json, const std::string& path);
// The names of the top-level fields of a JSON object, in order, joined by blanks.
std::optional<std::string> JsonFieldNames(const std::string& json);
// The names of the top-level "name: value" lines of the text output.
std::string TextFieldNames(const std::string& text);

}  // namespace cli_test
