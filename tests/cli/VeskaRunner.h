// Runs the veska tool as a user would: a child process with its own standard
// output and error, a PIN handed over on a descriptor or typed at a
// pseudo-terminal, and the test bench's PC/SC service in its environment.
#pragma once

#include <sys/types.h>

#include <chrono>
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
    bool terminal = false;
    // Standard error goes to the terminal too.
    bool stderrOnTerminal = false;
};

RunResult RunVeska(const std::vector<std::string>& arguments, const RunOptions& options = {});

// A tool that keeps running (readers --watch): its standard output line by line.
class RunningVeska {
  public:
    explicit RunningVeska(const std::vector<std::string>& arguments);
    ~RunningVeska();
    RunningVeska(const RunningVeska&) = delete;
    RunningVeska& operator=(const RunningVeska&) = delete;

    // The next line of standard output, or nullopt when none came in time.
    std::optional<std::string> NextLine(std::chrono::seconds patience = std::chrono::seconds(30));
    // Sends the signal and returns the exit status.
    int Stop(int signal);

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string pending_;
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
