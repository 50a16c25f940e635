// SPDX-License-Identifier: Apache-2.0
// The bench's building blocks: child processes, port choice, the client socket link.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "testbench/BenchEnvironment.h"
#include "testbench/ChildProcess.h"
#include "testbench/ClientLink.h"
#include "testbench/FreePorts.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using testbench::ChildProcess;

// Checks the pieces a bench is built from, using short shell scripts as children and made-up
// socket paths as link targets. Shell starts a script, by default with its input and output
// connected to the test, and hands over ownership of the child. The child tests then drive it
// through lines, closed input, signals or the end of the starting thread, and read the outcome
// from its wait status. The link test changes process-wide state and unregisters its own entries,
// so that the shared bench is current again.
std::unique_ptr<ChildProcess> Shell(const std::string& script, bool talk = true) {
    ChildProcess::Options options;
    options.argv = {"/bin/sh", "-c", script};
    options.talk = talk;
    std::string error;
    auto child = ChildProcess::Spawn(options, &error);
    EXPECT_NE(child, nullptr) << error;
    return child;
}

// WTERMSIG has a meaning only when a signal ended the process, hence the check before it.
bool KilledBy(int status, int sig) { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }

TEST(ChildProcess, TalksInLinesAndEndsWhenItsInputCloses) {
    auto child = Shell("while read line; do echo \"got $line\"; done; exit 3");
    ASSERT_NE(child, nullptr);
    std::string line;
    for (const char* text : {"one", "two words"}) {
        ASSERT_TRUE(child->WriteLine(text));
        ASSERT_TRUE(child->ReadLine(&line, seconds(10)));
        EXPECT_EQ(line, std::string("got ") + text);
    }
    // Closing the input ends the script's read loop, and only then does it reach exit 3.
    child->CloseInput();
    ASSERT_TRUE(child->WaitForExit(seconds(10)));
    EXPECT_FALSE(child->Running());
    EXPECT_TRUE(WIFEXITED(child->ExitStatus()));
    EXPECT_EQ(WEXITSTATUS(child->ExitStatus()), 3);
    EXPECT_FALSE(child->ReadLine(&line, milliseconds(100)));  // end of output
    EXPECT_FALSE(child->WriteLine("nobody reads"));
}

TEST(ChildProcess, ReadLineGivesUpWhenNothingComes) {
    auto child = Shell("read line");
    ASSERT_NE(child, nullptr);
    std::string line;
    // The script's own read keeps it waiting with its output open, so this is a timeout and not
    // the end of output.
    EXPECT_FALSE(child->ReadLine(&line, milliseconds(50)));
    EXPECT_TRUE(child->Running());
}

TEST(ChildProcess, ReportsAProgramThatCannotRun) {
    ChildProcess::Options options;
    options.argv = {"/nonexistent/program"};
    std::string error;
    EXPECT_EQ(ChildProcess::Spawn(options, &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/program"), std::string::npos) << error;
}

TEST(ChildProcess, StopKillsAChildThatIgnoresSigterm) {
    auto child = Shell("trap '' TERM; echo trapped; read line");
    ASSERT_NE(child, nullptr);
    std::string line;
    // Waiting for this line makes sure the trap is set. A SIGTERM sent earlier could end the shell
    // by itself, and the check for SIGKILL would fail.
    ASSERT_TRUE(child->ReadLine(&line, seconds(10)));
    child->Stop(milliseconds(100));
    EXPECT_FALSE(child->Running());
    EXPECT_TRUE(KilledBy(child->ExitStatus(), SIGKILL));
}

TEST(ChildProcess, DiesWithTheThreadThatStartedIt) {
    std::unique_ptr<ChildProcess> child;
    // join returns when the starting thread has ended, while the shell still waits for input. Code
    // that spawns a child must therefore keep the spawning thread alive for as long as it needs
    // the child.
    std::thread([&] { child = Shell("read line"); }).join();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->WaitForExit(seconds(10)));
    EXPECT_TRUE(KilledBy(child->ExitStatus(), SIGKILL));
}

TEST(ChildProcess, WritesOutputAndErrorsToItsLog) {
    ChildProcess::Options options;
    options.argv = {"/bin/sh", "-c", "echo to-output; echo to-errors >&2"};
    options.logPath = testing::TempDir() + "/child-process-test.log";
    // Text left by an earlier run could satisfy the searches below, so the log is removed first.
    unlink(options.logPath.c_str());
    std::string error;
    auto child = ChildProcess::Spawn(options, &error);
    ASSERT_NE(child, nullptr) << error;
    ASSERT_TRUE(child->WaitForExit(seconds(10)));
    const std::string tail = testbench::LogTail(options.logPath);
    EXPECT_NE(tail.find("to-output"), std::string::npos) << tail;
    EXPECT_NE(tail.find("to-errors"), std::string::npos) << tail;
    unlink(options.logPath.c_str());
}

TEST(FreePorts, GivesDistinctNeighbouringPairs) {
    std::vector<std::uint16_t> ports;
    std::string error;
    ASSERT_TRUE(testbench::FindFreePortPairs(3, &ports, &error)) << error;
    ASSERT_EQ(ports.size(), 6u);
    for (std::size_t pair = 0; pair < 3; ++pair) {
        EXPECT_EQ(ports[2 * pair + 1], ports[2 * pair] + 1);
    }
    // The neighbour check alone would accept overlapping pairs such as 5000, 5001 and 5001, 5002;
    // the set would then be smaller than the list.
    EXPECT_EQ(std::set<std::uint16_t>(ports.begin(), ports.end()).size(), ports.size());
}

std::string LinkTarget() {
    char target[512];
    ssize_t length = readlink(testbench::client_link::LinkPath().c_str(), target, sizeof target);
    // readlink does not terminate its result, so the returned length sets the end. A link that
    // cannot be read gives an empty string.
    return length < 0 ? std::string() : std::string(target, static_cast<std::size_t>(length));
}

TEST(ClientLink, FollowsTheNewestRegisteredSocket) {
    const std::string program = testbench::BenchEnvironment::Get().SocketPath();
    ASSERT_EQ(getenv("PCSCLITE_CSOCK_NAME"), testbench::client_link::LinkPath());
    ASSERT_EQ(LinkTarget(), program);

    std::string error;
    // Nothing exists at these paths: a symbolic link can name a target that is not there.
    ASSERT_TRUE(testbench::client_link::Register("/nowhere/a.comm", &error)) << error;
    ASSERT_TRUE(testbench::client_link::Register("/nowhere/b.comm", &error)) << error;
    EXPECT_EQ(LinkTarget(), "/nowhere/b.comm");
    testbench::client_link::MakeCurrent("/nowhere/a.comm");
    EXPECT_EQ(LinkTarget(), "/nowhere/a.comm");
    // A path that was not registered leaves the link where it was.
    testbench::client_link::MakeCurrent("/nowhere/unregistered.comm");
    EXPECT_EQ(LinkTarget(), "/nowhere/a.comm");
    testbench::client_link::Unregister("/nowhere/b.comm");  // not current: the link stays
    EXPECT_EQ(LinkTarget(), "/nowhere/a.comm");
    // With both test entries gone, the link falls back to the shared bench's socket, which later
    // tests rely on.
    testbench::client_link::Unregister("/nowhere/a.comm");
    EXPECT_EQ(LinkTarget(), program);
}

}  // namespace
