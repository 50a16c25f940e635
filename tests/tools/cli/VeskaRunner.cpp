// SPDX-License-Identifier: Apache-2.0
#include "VeskaRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <sstream>

namespace cli_test {

namespace {

// The limit for one whole RunProgram run and for each wait of TerminalJob. RunningVeska::NextLine
// takes its own limit from the caller.
constexpr auto kPatience = std::chrono::seconds(120);

// Both ends stay -1 when pipe() fails. There is no destructor: whoever holds a Pipe closes its
// ends by hand, which lets TerminalJob and RunningVeska keep a descriptor after the Pipe itself is
// gone.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() {
        int fds[2];
        if (pipe(fds) == 0) {
            read = fds[0];
            write = fds[1];
        }
    }
};

// The -1 makes a second call harmless, and poll() skips negative descriptors, so a closed stream
// can stay in a watch list.
void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The pointers borrow the strings' storage, so words must stay alive and unchanged until execv.
// The closing null pointer is what ends the list for execv.
std::vector<char*> Argv(const std::vector<std::string>& words) {
    std::vector<char*> argv;
    for (const std::string& word : words) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Blocks until the child ends and reaps it. An exit with 3 returns 3 and sets the signal to 0; an
// end by SIGKILL returns -1 and sets it to 9.
int ExitStatus(pid_t pid, int* signal = nullptr) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (signal != nullptr) *signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads what is there; false at the end of the stream (or an error).
bool Drain(int fd, std::string* into) {
    // One read of at most 4096 bytes, so callers loop. An interrupted read counts as "go on". On a
    // non-blocking descriptor, having nothing to read gives false as well, which ends the final
    // drain loops.
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) return true;
    if (got <= 0) return false;
    into->append(buffer, static_cast<std::size_t>(got));
    return true;
}

// The four pipes are made along with the Child, before the fork, so both processes hold them.
// master and slave are set only for a run with a terminal.
struct Child {
    Pipe in, out, err, pin;
    int master = -1;
    int slave = -1;
};

// Runs in the forked child and does not return. setsid comes first because only a session leader
// without a controlling terminal can take one with TIOCSCTTY.
[[noreturn]] void BecomeProgram(Child& child, const std::vector<std::string>& words,
                                const RunOptions& options) {
    setsid();  // no controlling terminal but the test's own
    if (options.terminal) ioctl(child.slave, TIOCSCTTY, 0);
    dup2(child.in.read, 0);
    dup2(options.stdoutOnTerminal ? child.slave : child.out.write, 1);
    dup2(options.stderrOnTerminal ? child.slave : child.err.write, 2);
    // Comes after the other dup2 calls because descriptor 3 may itself be one of the pipe ends
    // they copy from.
    if (options.pinFd3) dup2(child.pin.read, 3);
    // Drops the inherited pipe ends. If the tool kept the write end of its own input or PIN pipe,
    // it would never see the end of that stream.
    close_range(options.pinFd3 ? 4 : 3, ~0U, 0);
    if (options.fileSizeLimit > 0) {
        const rlimit limit{static_cast<rlim_t>(options.fileSizeLimit),
                           static_cast<rlim_t>(options.fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &limit);
        signal(SIGXFSZ, SIG_IGN);  // the write fails instead of ending the tool
    }
    std::vector<char*> argv = Argv(words);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers that the
    // child copied from the test process.
    _exit(127);
}

// Types each line once its prompt has shown on the terminal.
void TypeAfterPrompts(const RunOptions& options, int master, const std::string& terminal,
                      std::size_t* typed, std::size_t* searchFrom) {
    // Called again after each round of output; typed and searchFrom carry the progress between
    // calls. With the same prompt listed twice, the second line waits for a second showing, since
    // the search resumes behind the first.
    while (*typed < options.typedAfterPrompt.size()) {
        const auto& [prompt, line] = options.typedAfterPrompt[*typed];
        const auto at = terminal.find(prompt, *searchFrom);
        if (at == std::string::npos) return;
        *searchFrom = at + prompt.size();
        if (*typed == 0 && options.atFirstPrompt) options.atFirstPrompt();
        const std::string withEnd = line + "\n";
        if (write(master, withEnd.data(), withEnd.size()) < 0) return;
        ++*typed;
    }
}

// The program's path doubles as argv[0], which is also what execv is given to run.
std::vector<std::string> ProgramWords(const char* program,
                                      const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return words;
}

// Forks the child, feeds its input and PIN, then gathers its streams until both output pipes have
// ended or kPatience is over. Only then does it reap the child and read what is left on the
// terminal.
RunResult RunProgram(const std::vector<std::string>& words, const std::string& input,
                     const RunOptions& options) {
    Child child;
    if (options.terminal && openpty(&child.master, &child.slave, nullptr, nullptr, nullptr) != 0) {
        return {};
    }
    const pid_t pid = fork();
    if (pid == 0) BecomeProgram(child, words, options);
    // The slave stays open here until the tool ends, so that the terminal
    // never hangs up while the tool opens it anew.
    for (int* fd : {&child.in.read, &child.out.write, &child.err.write, &child.pin.read}) {
        // The parent's copies of the write ends must go, or the output pipes would not report
        // their end when the child exits.
        CloseIfOpen(*fd);
    }
    if (write(child.in.write, input.data(), input.size()) < 0) {
    }
    // Closing gives the child its end of input; the JSON script, for one, reads until then.
    CloseIfOpen(child.in.write);
    if (options.pinFd3 &&
        write(child.pin.write, options.pinFd3->data(), options.pinFd3->size()) < 0) {
    }
    CloseIfOpen(child.pin.write);

    RunResult result;
    std::size_t typed = 0, searchFrom = 0;
    // Entries match sinks by index. Without a terminal, master is -1 and poll() ignores the third
    // entry.
    std::array<pollfd, 3> watched = {
        {{child.out.read, POLLIN, 0}, {child.err.read, POLLIN, 0}, {child.master, POLLIN, 0}}};
    std::string* sinks[3] = {&result.out, &result.err, &result.terminal};
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    // The terminal is not part of the condition: the slave is still open here, so the master does
    // not report an end.
    while ((watched[0].fd >= 0 || watched[1].fd >= 0) &&
           std::chrono::steady_clock::now() < deadline) {
        // The timeout of one second has the deadline checked even while the child is silent.
        if (poll(watched.data(), watched.size(), 1000) <= 0) continue;
        for (std::size_t i = 0; i < watched.size(); ++i) {
            // A pipe whose writer has gone may report POLLHUP without POLLIN; the read that
            // follows is what finds the end.
            if (watched[i].fd < 0 || !(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            if (!Drain(watched[i].fd, sinks[i])) watched[i].fd = -1;
        }
        if (child.master >= 0)
            TypeAfterPrompts(options, child.master, result.terminal, &typed, &searchFrom);
    }
    // A stream still open here means that the deadline passed; without the kill, ExitStatus could
    // block for good.
    if (watched[0].fd >= 0 || watched[1].fd >= 0) kill(pid, SIGKILL);
    result.status = ExitStatus(pid, &result.signal);
    termios settings{};
    result.terminalEchoes = child.slave >= 0 && tcgetattr(child.slave, &settings) == 0 &&
                            (settings.c_lflag & ECHO) != 0;
    if (watched[2].fd >= 0) {
        // With the slave still open, a blocking read on an emptied master would wait forever;
        // non-blocking, it fails and ends the loop.
        fcntl(child.master, F_SETFL, O_NONBLOCK);
        while (Drain(child.master, &result.terminal)) {
        }
    }
    for (int* fd : {&child.out.read, &child.err.read, &child.master, &child.slave})
        CloseIfOpen(*fd);
    return result;
}

// Runs the tool in a process group of its own that holds the terminal, as a
// job-control shell does, and acts as the shell when it stops: takes the
// terminal back, turns the echo on, reports "stopped" on the status pipe and
// waits for one byte on the control pipe (fg). Ends with the tool's status.
[[noreturn]] void RunJobShell(int slave, int out, int err, int status, int control,
                              const std::vector<std::string>& words) {
    // The shell needs a session of its own to take the slave as controlling terminal, which the
    // tcsetpgrp calls below depend on.
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    signal(SIGTTOU, SIG_IGN);  // the shell sets the terminal while the tool holds it
    const pid_t tool = fork();
    if (tool == 0) {
        // Tool and shell both make these two calls, so the group exists and holds the terminal
        // whichever process runs first.
        setpgid(0, 0);
        tcsetpgrp(slave, getpid());
        // Ignored signals stay ignored across execv, so the default is restored for the tool, but
        // only after its tcsetpgrp, which as a background process would otherwise stop it.
        signal(SIGTTOU, SIG_DFL);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        dup2(out, 1);
        dup2(err, 2);
        close_range(3, ~0U, 0);
        std::vector<char*> argv = Argv(words);
        execv(argv[0], argv.data());
        _exit(127);
    }
    setpgid(tool, tool);
    tcsetpgrp(slave, tool);
    // With these copies closed, the test sees the outputs end when the tool ends, not when the
    // shell does.
    close(out);
    close(err);
    // The first line on the status pipe; the TerminalJob constructor waits for it to learn the
    // tool's process id.
    dprintf(status, "pid %d\n", tool);
    for (;;) {
        int state = 0;
        // WUNTRACED makes waitpid return for a stop as well as for an end.
        if (waitpid(tool, &state, WUNTRACED) < 0) {
            if (errno == EINTR) continue;
            _exit(126);
        }
        if (!WIFSTOPPED(state)) {
            // An end by a signal is passed on as 128 plus its number, so SIGKILL (9) becomes 137;
            // TerminalJob::Finish undoes this.
            _exit(WIFEXITED(state) ? WEXITSTATUS(state) : 128 + WTERMSIG(state));
        }
        tcsetpgrp(slave, getpgrp());
        termios settings{};
        tcgetattr(slave, &settings);
        // A tool that had turned the echo off therefore finds it on again when it is continued.
        settings.c_lflag |= ECHO;
        tcsetattr(slave, TCSANOW, &settings);
        dprintf(status, "stopped\n");
        char command = 0;
        // Blocks until Continue() writes its byte. If the test closes its end instead, the read
        // returns 0 and the shell ends.
        if (read(control, &command, 1) != 1) _exit(125);
        // The terminal goes back before SIGCONT; a tool woken in the background could be stopped
        // again on touching it. The negative id signals its whole process group.
        tcsetpgrp(slave, tool);
        kill(-tool, SIGCONT);
    }
}

// Walks the path one part at a time: "readers/0/name" takes the key, then list index 0, then the
// key. An empty path gives the whole document. A missing key or malformed JSON raises an
// exception, so python exits with a non-zero status.
constexpr char kJsonScript[] = R"(
import json, sys
value = json.load(sys.stdin)
if sys.argv[1] == "names":
    print(" ".join(value.keys()), end="")
else:
    for part in sys.argv[2].split("/") if sys.argv[2] else []:
        value = value[int(part)] if isinstance(value, list) else value[part]
    print(value if isinstance(value, str) else json.dumps(value, ensure_ascii=False), end="")
)";

std::optional<std::string> RunJsonScript(const std::string& json, const std::string& mode,
                                         const std::string& path) {
    // The document goes in on standard input, while mode and path become sys.argv[1] and
    // sys.argv[2].
    const RunResult run = RunProgram({"/usr/bin/python3", "-c", kJsonScript, mode, path}, json, {});
    if (run.status != 0) return std::nullopt;
    return run.out;
}

}  // namespace

RunResult RunVeska(const std::vector<std::string>& arguments, const RunOptions& options) {
    return RunVeskaAt(VESKA_CLI_PATH, arguments, options);
}

RunResult RunVeskaAt(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) {
    // The empty input puts the tool's standard input at its end from the start.
    return RunProgram(ProgramWords(program.c_str(), arguments), "", options);
}

RunResult RunBench(const std::vector<std::string>& arguments) {
    return RunProgram(ProgramWords(VESKA_BENCH_PATH, arguments), "", {});
}

std::optional<std::string> JsonValue(const std::string& json, const std::string& path) {
    return RunJsonScript(json, "value", path);
}

std::optional<std::string> JsonFieldNames(const std::string& json) {
    return RunJsonScript(json, "names", "");
}

// Skips nested lines, which begin with a blank, and lines without a colon: "a: 1", "  b: 2", "c:
// 3" gives "a c". The result has the form of JsonFieldNames, so the two compare directly.
std::string TextFieldNames(const std::string& text) {
    std::istringstream lines(text);
    std::string names;
    for (std::string line; std::getline(lines, line);) {
        const auto colon = line.find(':');
        if (line.empty() || line[0] == ' ' || colon == std::string::npos) continue;
        names += (names.empty() ? "" : " ") + line.substr(0, colon);
    }
    return names;
}

// Forks the shell, which forks the tool, so the tool is a grandchild: the test can signal it but
// not wait for it. If no terminal can be opened, shell_ stays -1 and Finish() returns an empty
// result.
TerminalJob::TerminalJob(const std::vector<std::string>& arguments) {
    if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return;
    Pipe out, err, status, control;
    std::vector<std::string> words = {VESKA_CLI_PATH};
    words.insert(words.end(), arguments.begin(), arguments.end());
    shell_ = fork();
    if (shell_ == 0) {
        // The shell drops the test's ends. Keeping control.write would hide from it that the test
        // has closed the control pipe.
        for (const int fd : {master_, out.read, err.read, status.read, control.write}) close(fd);
        RunJobShell(slave_, out.write, err.write, status.write, control.read, words);
    }
    for (const int fd : {out.write, err.write, status.write, control.read}) close(fd);
    out_ = out.read;
    err_ = err.read;
    shellStatus_ = status.read;
    shellControl_ = control.write;
    std::string line;
    if (ReadShellLine(&line) && line.rfind("pid ", 0) == 0) tool_ = std::stoi(line.substr(4));
}

// The tool has its own process group and would outlive the shell, so each is killed by itself.
// After Finish() both ids are -1 and only the descriptors are closed.
TerminalJob::~TerminalJob() {
    if (tool_ > 0) kill(tool_, SIGKILL);
    if (shell_ > 0) {
        kill(shell_, SIGKILL);
        ExitStatus(shell_);
    }
    for (int* fd : {&master_, &slave_, &out_, &err_, &shellStatus_, &shellControl_}) {
        CloseIfOpen(*fd);
    }
}

// Takes in what the terminal, the tool's outputs and the shell have written.
void TerminalJob::Collect(int waitMs) {
    // One round of at most waitMs. A stream that ends has its member set to -1, which is how
    // WaitFor, ReadShellLine and Finish notice it.
    std::array<pollfd, 4> watched = {
        {{master_, POLLIN, 0}, {out_, POLLIN, 0}, {err_, POLLIN, 0}, {shellStatus_, POLLIN, 0}}};
    std::string* sinks[4] = {&terminal_, &outText_, &errText_, &shellText_};
    int* fds[4] = {&master_, &out_, &err_, &shellStatus_};
    if (poll(watched.data(), watched.size(), waitMs) <= 0) return;
    for (std::size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].fd < 0 || !(watched[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (!Drain(watched[i].fd, sinks[i])) CloseIfOpen(*fds[i]);
    }
}

bool TerminalJob::WaitFor(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        // Searching before checking for a closed terminal lets text from the last read still
        // count. found_ moves past the match, so waiting twice for one prompt needs two showings.
        const auto at = terminal_.find(text, found_);
        if (at != std::string::npos) {
            found_ = at + text.size();
            return true;
        }
        if (master_ < 0) return false;
        Collect(500);
    }
    return false;
}

bool TerminalJob::ReadShellLine(std::string* line) {
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < deadline) {
        const auto end = shellText_.find('\n');
        if (end != std::string::npos) {
            *line = shellText_.substr(0, end);
            // Removes the line with its newline, so each report from the shell is handed out once.
            shellText_.erase(0, end + 1);
            return true;
        }
        if (shellStatus_ < 0) return false;
        Collect(500);
    }
    return false;
}

void TerminalJob::Type(const std::string& text) {
    // Sent as given: unlike RunOptions::typedAfterPrompt, no newline is added.
    if (write(master_, text.data(), text.size()) < 0) return;
}

void TerminalJob::SendStop() {
    if (tool_ > 0) kill(tool_, SIGSTOP);
}

bool TerminalJob::WaitUntilStopped() {
    std::string line;
    // Takes one "stopped" line per stop; if the shell's stream ends or the wait runs out, the
    // result is false.
    return ReadShellLine(&line) && line == "stopped";
}

void TerminalJob::Continue() {
    // Only the arrival of a byte counts, not its value. Call it after WaitUntilStopped(): a byte
    // sent earlier would wait in the pipe and resume the tool at once on its next stop.
    if (write(shellControl_, "f", 1) < 0) return;
}

bool TerminalJob::Echoes() const {
    termios settings{};
    // The test keeps its own slave descriptor, so the setting can still be read once the tool has
    // ended.
    return tcgetattr(slave_, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

RunResult TerminalJob::Finish() {
    if (shell_ <= 0) return {};
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    while ((out_ >= 0 || err_ >= 0) && std::chrono::steady_clock::now() < deadline) Collect(500);
    // Outputs still open here mean that the time is up; killing the tool lets the shell report and
    // end, so that the wait below returns.
    if ((out_ >= 0 || err_ >= 0) && tool_ > 0) kill(tool_, SIGKILL);
    RunResult result;
    const int status = ExitStatus(shell_);
    shell_ = tool_ = -1;
    // Undoes the shell's coding: 137 becomes status -1 with signal 9, while 3 stays status 3 with
    // signal 0.
    result.status = status > 128 ? -1 : status;
    result.signal = status > 128 ? status - 128 : 0;
    result.terminalEchoes = Echoes();
    if (master_ >= 0) {
        fcntl(master_, F_SETFL, O_NONBLOCK);
        while (Drain(master_, &terminal_)) {
        }
    }
    result.out = outText_;
    result.err = errText_;
    result.terminal = terminal_;
    return result;
}

RunningVeska::RunningVeska(const std::vector<std::string>& arguments, bool withStderr) {
    Pipe out;
    pid_ = fork();
    if (pid_ == 0) {
        dup2(out.write, 1);
        // Both streams share one pipe, so their lines arrive in the order written.
        if (withStderr) dup2(out.write, 2);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, 0);
        close_range(3, ~0U, 0);
        std::vector<std::string> words = {VESKA_CLI_PATH};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv = Argv(words);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Without this the pipe would keep a writer in the test itself, and NextLine could not see the
    // tool's end.
    close(out.write);
    out_ = out.read;
}

RunningVeska::~RunningVeska() {
    // Kills and reaps a tool that the test did not stop, as when an assertion returned early.
    if (pid_ > 0) Stop(SIGKILL);
    CloseIfOpen(out_);
}

std::optional<std::string> RunningVeska::NextLine(std::chrono::seconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        // Lines already buffered are served before the clock is looked at. Text without a newline
        // stays in pending_ and is not returned, even at the end of the stream.
        const auto end = pending_.find('\n');
        if (end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        pollfd watched{out_, POLLIN, 0};
        if (poll(&watched, 1, 500) > 0 && !Drain(out_, &pending_)) return std::nullopt;
    }
}

int RunningVeska::Stop(int signal) {
    // A second call returns -1 without signalling, since the id may belong to another process once
    // the child is reaped.
    if (pid_ <= 0) return -1;
    if (signal != 0) kill(pid_, signal);
    const int status = ExitStatus(pid_);
    pid_ = -1;
    return status;
}

}  // namespace cli_test
