// SPDX-License-Identifier: Apache-2.0
#include "testbench/ChildProcess.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <thread>
#include <utility>

namespace testbench {
namespace {

using Clock = std::chrono::steady_clock;

// Sole owner of one descriptor, closed on scope exit, so the early returns in Spawn leak nothing.
// -1 means empty, and Release gives up ownership without closing.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd = -1) : fd_(fd) {}
    ~FileDescriptor() { Reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }
    void Reset(int fd = -1) {
        if (fd_ >= 0) close(fd_);
        fd_ = fd;
    }

  private:
    int fd_;
};

std::string SystemError(const std::string& what, int err) { return what + ": " + strerror(err); }

// Everything below runs in the forked child before exec: async-signal-safe calls only.
bool PlaceDescriptor(int fd, int target) {
    if (fd == target) return fcntl(fd, F_SETFD, 0) == 0;  // dup2 would keep FD_CLOEXEC
    return dup2(fd, target) == target;
}

// The signal mask survives exec, and so do ignored signals. Without this reset a parent that
// called BlockStopSignals would start programs that never notice the SIGTERM sent by Stop.
void ResetSignals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction standard = {};
    standard.sa_handler = SIG_DFL;
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) {
        sigaction(sig, &standard, nullptr);
    }
}

[[noreturn]] void ReportAndExit(int statusPipe) {
    // Saved first, because write may change errno. The int fits the pipe whole, so the parent
    // reads it in one piece.
    int err = errno;
    [[maybe_unused]] ssize_t written = write(statusPipe, &err, sizeof err);
    _exit(127);
}

[[noreturn]] void RunChild(pid_t parent, char* const* argv, int input, int output, int errors,
                           int statusPipe) {
    // Die with the parent; if it is already gone, the signal would never come.
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    ResetSignals();
    setpgid(0, 0);  // a terminal's Ctrl-C reaches the parent, which stops its children in order
    // The duplicates made by dup2 lack FD_CLOEXEC, so descriptors 0 to 2 stay open across exec
    // while their close-on-exec sources disappear.
    if (!PlaceDescriptor(input, STDIN_FILENO) || !PlaceDescriptor(output, STDOUT_FILENO) ||
        !PlaceDescriptor(errors, STDERR_FILENO)) {
        ReportAndExit(statusPipe);
    }
    // Descriptors the parent opened without FD_CLOEXEC (a PC/SC client's socket, another
    // child's channel) stay out of the program; the status pipe stays open until exec.
    close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
    execv(argv[0], argv);
    ReportAndExit(statusPipe);
}

// Reads the exec status the child reports: nothing (the pipe closes on exec) means success.
int ReadExecStatus(int statusPipe) {
    int err = 0;
    ssize_t got;
    do {
        got = read(statusPipe, &err, sizeof err);
    } while (got < 0 && errno == EINTR);
    return got == static_cast<ssize_t>(sizeof err) ? err : 0;
}

bool OpenLog(const std::string& path, FileDescriptor* fd, std::string* error) {
    const char* target = path.empty() ? "/dev/null" : path.c_str();
    fd->Reset(open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644));
    if (fd->Get() < 0) {
        if (error) *error = SystemError("cannot open " + std::string(target), errno);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const Options& options, std::string* error) {
    if (options.argv.empty()) {
        if (error) *error = "no program given";
        return nullptr;
    }
    std::vector<char*> argv;
    // The pointers refer to the strings inside options, which outlive the fork. execv takes
    // non-const pointers, hence the cast, and needs the null entry at the end.
    for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    FileDescriptor log;
    if (!OpenLog(options.logPath, &log, error)) return nullptr;
    FileDescriptor nullInput(open("/dev/null", O_RDONLY | O_CLOEXEC));
    int pair[2] = {-1, -1};
    if (options.talk && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        if (error) *error = SystemError("socketpair", errno);
        return nullptr;
    }
    // Without talk both ends are still -1 and these two owners hold nothing.
    FileDescriptor ours(pair[0]), theirs(pair[1]);
    int status[2];
    if (nullInput.Get() < 0 || pipe2(status, O_CLOEXEC) != 0) {
        if (error) *error = SystemError("cannot prepare child descriptors", errno);
        return nullptr;
    }
    FileDescriptor statusRead(status[0]), statusWrite(status[1]);

    const int input = options.talk ? theirs.Get() : nullInput.Get();
    const int output = options.talk ? theirs.Get() : log.Get();
    // Taken before the fork, so the child can compare it with getppid() and notice a parent that
    // died in between.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        if (error) *error = SystemError("fork", errno);
        return nullptr;
    }
    if (pid == 0) RunChild(parent, argv.data(), input, output, log.Get(), statusWrite.Get());

    // The parent's copies must go before it reads the status: while its own write end is open, the
    // pipe never reports end of file and ReadExecStatus would block after a successful exec. A
    // kept copy of the child's socket end would likewise hide the child's exit from ReadLine.
    statusWrite.Reset();
    theirs.Reset();
    std::unique_ptr<ChildProcess> child(new ChildProcess(pid, ours.Release(), options.logPath));
    if (int err = ReadExecStatus(statusRead.Get()); err != 0) {
        // The child exits right after reporting, so this blocking wait is short. It also sets
        // ended_, which turns the Stop in the destructor into a no-op.
        child->Reap(0);
        if (error) *error = SystemError("cannot run " + options.argv[0], err);
        return nullptr;
    }
    return child;
}

ChildProcess::~ChildProcess() {
    Stop(std::chrono::seconds(2));
    if (channel_ >= 0) close(channel_);
}

bool ChildProcess::WriteLine(const std::string& text) {
    if (channel_ < 0) return false;
    const std::string line = text + "\n";
    std::size_t sent = 0;
    while (sent < line.size()) {
        // send may take only part of the line, so the loop continues from sent. MSG_NOSIGNAL turns
        // a closed peer into an error return instead of a SIGPIPE that would end this process.
        ssize_t n = send(channel_, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool ChildProcess::ReadLine(std::string* line, std::chrono::milliseconds timeout) {
    if (channel_ < 0) return false;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Buffered data comes before the deadline check, so a complete line is returned even with
        // a zero timeout. If "ok\nre" has arrived, this call returns "ok" and "re" waits for the
        // rest of its line.
        if (auto end = pending_.find('\n'); end != std::string::npos) {
            line->assign(pending_, 0, end);
            pending_.erase(0, end + 1);
            return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd readable = {channel_, POLLIN, 0};
        int ready = poll(&readable, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        char buffer[512];
        ssize_t got = recv(channel_, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
}

void ChildProcess::CloseInput() {
    // Shuts down one direction only, so ReadLine can still collect what the child writes
    // afterwards.
    if (channel_ >= 0) shutdown(channel_, SHUT_WR);
}

bool ChildProcess::Reap(int flags) {
    // After reaping, the system may give the pid to another process, so once ended_ is set nothing
    // here waits on or signals pid_ again.
    if (ended_) return true;
    int status = 0;
    pid_t done;
    do {
        done = waitpid(pid_, &status, flags);
    } while (done < 0 && errno == EINTR);
    // With WNOHANG, waitpid returns 0 while the child is still running; neither branch applies
    // then and ended_ stays false.
    if (done == pid_) {
        ended_ = true;
        status_ = status;
    } else if (done < 0) {
        ended_ = true;  // not our child any more (reaped elsewhere)
    }
    return ended_;
}

bool ChildProcess::Running() { return !Reap(WNOHANG); }

bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
    if (Reap(WNOHANG)) return true;
    // A process descriptor becomes readable when the process ends, which lets poll wait without a
    // SIGCHLD handler. It does not reap, so Reap must still collect the status.
    FileDescriptor exitWatch(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
    if (exitWatch.Get() >= 0) {
        pollfd ended = {exitWatch.Get(), POLLIN, 0};
        poll(&ended, 1, static_cast<int>(timeout.count()));
        return Reap(WNOHANG);
    }
    // Kernels without process descriptors: look again every few milliseconds.
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (Reap(WNOHANG)) return true;
    }
    return false;
}

void ChildProcess::Stop(std::chrono::milliseconds grace) {
    if (Reap(WNOHANG)) return;
    kill(pid_, SIGTERM);
    if (WaitForExit(grace)) return;
    kill(pid_, SIGKILL);
    // SIGKILL cannot be caught or blocked, so waiting without a time limit is acceptable here, and
    // it leaves no zombie.
    Reap(0);
}

std::string LogTail(const std::string& path, std::size_t maxLines) {
    std::ifstream in(path);
    std::deque<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
        // Holds no more than maxLines lines in memory however long the log is. A file that cannot
        // be opened gives an empty string.
        if (lines.size() > maxLines) lines.pop_front();
    }
    std::string tail;
    for (const std::string& line : lines) tail += "\n  | " + line;
    return tail;
}

// A blocked signal stays pending instead of ending the process, which is what lets a signalfd pick
// it up. Threads started afterwards inherit the mask.
sigset_t BlockStopSignals() {
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    return stop;
}

}  // namespace testbench
