// SPDX-License-Identifier: Apache-2.0
// veska-bench, the bench for trying things by hand (running a command against
// it is tested with the tool, in the command-line tool's tests).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>

#include "PcscTestSupport.h"
#include "testbench/ChildProcess.h"
#include "testbench/ClientLink.h"
#include "testbench/ReaderWatch.h"

namespace {

using benchtest::ProfilePath;
using std::chrono::seconds;

// Runs veska-bench as a child process and talks to it line by line. Run starts it and reads the
// report in a fixed order: socket, four slots, two settings. Command then sends one line and takes
// one answer, while HasCard asks the child's own service through the reported socket. A test ends
// the program by closing its input or by a signal, and ExpectCleanEnd checks what is left.
constexpr const char* kSocketPrefix = "PCSCLITE_CSOCK_NAME=";

class CommandLine : public ::testing::Test {
  protected:
    // Starts veska-bench and reads its report: the socket line, one line per
    // slot and the card access library's settings.
    void Run(const std::vector<std::string>& profiles) {
        testbench::ChildProcess::Options options;
        options.argv = {VESKA_TEST_BENCH_PROGRAM};
        options.argv.insert(options.argv.end(), profiles.begin(), profiles.end());
        options.talk = true;
        options.logPath = LogPath();
        std::string error;
        program_ = testbench::ChildProcess::Spawn(options, &error);
        ASSERT_NE(program_, nullptr) << error;
        std::string line;
        // The first line gets the longest wait because it arrives only once the program has
        // started up; on a timeout the log's end goes into the message.
        ASSERT_TRUE(program_->ReadLine(&line, seconds(60))) << testbench::LogTail(options.logPath);
        // rfind from position 0 tests only the start of the line, so the rest after the prefix can
        // be taken as the value.
        ASSERT_EQ(line.rfind(kSocketPrefix, 0), 0u) << line;
        socket_ = line.substr(std::string(kSocketPrefix).size());
        for (int slot = 0; slot < 4; ++slot) {
            ASSERT_TRUE(program_->ReadLine(&line, seconds(10)));
            // Lines are appended, so a test that calls Run again has to clear the report first.
            report_.push_back(line);
        }
        for (const char* name : {"VKVESKA_CONFIG", "VESKA_SYSTEM_DIR"}) {
            ASSERT_TRUE(program_->ReadLine(&line, seconds(10)));
            const std::string prefix = std::string(name) + "=";
            ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
            settings_[name] = line.substr(prefix.size());
        }
    }

    // The checks here do not end the test; without an answer in 30 seconds the caller gets
    // whatever ReadLine left, and its own comparison follows.
    std::string Command(const std::string& line) {
        std::string answer;
        EXPECT_TRUE(program_->WriteLine(line));
        EXPECT_TRUE(program_->ReadLine(&answer, seconds(30))) << line;
        return answer;
    }

    // Whether the program's daemon shows a card in the reader.
    bool HasCard(const std::string& reader) {
        std::string error;
        auto watch =
            testbench::ReaderWatch::Open(socket_, std::chrono::steady_clock::now(), &error);
        EXPECT_NE(watch, nullptr) << error;
        // With the present moment as deadline this asks for the current state instead of waiting
        // for a card. The null check is needed because the expectation above does not return.
        return watch && watch->WaitForCard(reader, true, std::chrono::steady_clock::now(), &error);
    }

    void ExpectCleanEnd() {
        ASSERT_TRUE(program_->WaitForExit(seconds(30)));
        // A process killed by a signal has no exit code, so normal exit is checked before the code
        // is read.
        EXPECT_TRUE(WIFEXITED(program_->ExitStatus()));
        EXPECT_EQ(WEXITSTATUS(program_->ExitStatus()), 0);
        // The socket's folder must be gone too, which shows that the program removed its run
        // directory.
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(socket_).parent_path()));
    }

    void TearDown() override {
        // The child is let go before its log file is deleted.
        program_.reset();
        std::filesystem::remove(LogPath());
    }

    static std::string LogPath() { return testing::TempDir() + "/veska-bench-test.log"; }

    std::unique_ptr<testbench::ChildProcess> program_;
    std::string socket_;
    std::vector<std::string> report_;
    std::map<std::string, std::string> settings_;
};

TEST_F(CommandLine, ReportsReadersServesCommandsAndEndsWithItsInput) {
    // A dash leaves slot 1 empty, and slot 3 is empty because no fourth profile is given.
    Run({ProfilePath("card300.ini"), "-", ProfilePath("generic.ini")});
    EXPECT_TRUE(std::filesystem::exists(socket_));
    const std::vector<std::string> expected = {
        "slot 0: \"Veska Virtual Reader 00 00\" card " + ProfilePath("card300.ini"),
        "slot 1: \"Veska Virtual Reader 00 01\" empty",
        "slot 2: \"Veska Q Fob 00 00\" card " + ProfilePath("generic.ini"),
        "slot 3: \"Veska Q Fob 00 01\" empty",
    };
    EXPECT_EQ(report_, expected);
    EXPECT_FALSE(HasCard("Veska Virtual Reader 00 01"));
    EXPECT_TRUE(HasCard("Veska Q Fob 00 00"));

    struct Exchange {
        std::string command;
        std::string answerStart;
    };
    const Exchange exchanges[] = {
        {"0 history-clear", "ok"},
        {"0 no-such-command", "err "},
        {"remove 2", "ok"},
        {"insert 3 " + ProfilePath("card400.ini"), "ok"},
        {"insert 3 /nonexistent.ini", "err "},
        {"frobnicate", "err "},
    };
    // The order matters: slot 2 is emptied and slot 3 filled, then a second insert into slot 3
    // fails. The checks after the loop show that this failure leaves the earlier card in place.
    for (const Exchange& e : exchanges) {
        EXPECT_EQ(Command(e.command).rfind(e.answerStart, 0), 0u) << e.command;
    }
    EXPECT_FALSE(HasCard("Veska Q Fob 00 00"));
    EXPECT_TRUE(HasCard("Veska Q Fob 00 01"));

    program_->CloseInput();
    ExpectCleanEnd();
}

// Without profiles the bench holds a 300-family card and a token; a profile
// that is no file names one of the build's fixture profiles.
TEST_F(CommandLine, FillsSlotsWithFixtureProfilesByName) {
    struct Case {
        std::vector<std::string> profiles;
        std::vector<std::string> report;
    };
    // The bench chooses the card access library's settings only when nobody else has.
    unsetenv("VKVESKA_CONFIG");
    unsetenv("VESKA_SYSTEM_DIR");
    const std::string fixtures = VESKA_TEST_FIXTURE_DIR;
    const Case cases[] = {
        {{},
         {"slot 0: \"Veska Virtual Reader 00 00\" card " + fixtures + "/card300.ini",
          "slot 1: \"Veska Virtual Reader 00 01\" empty",
          "slot 2: \"Veska Q Fob 00 00\" card " + fixtures + "/card600-950.ini",
          "slot 3: \"Veska Q Fob 00 01\" empty"}},
        {{"-", "card400.ini"},
         {"slot 0: \"Veska Virtual Reader 00 00\" empty",
          "slot 1: \"Veska Virtual Reader 00 01\" card " + fixtures + "/card400.ini",
          "slot 2: \"Veska Q Fob 00 00\" empty", "slot 3: \"Veska Q Fob 00 01\" empty"}},
    };
    for (const Case& c : cases) {
        report_.clear();
        Run(c.profiles);
        EXPECT_EQ(report_, c.report);
        // Slot 0 holds a card only in the case without profiles; the other case starts with a
        // dash.
        EXPECT_EQ(HasCard("Veska Virtual Reader 00 00"), c.profiles.empty());
        EXPECT_EQ(settings_["VKVESKA_CONFIG"], fixtures + "/vkveska.conf");
        EXPECT_TRUE(std::filesystem::is_directory(settings_["VESKA_SYSTEM_DIR"]))
            << settings_["VESKA_SYSTEM_DIR"];
        // Each program must end before the next round starts another under the same log path.
        program_->CloseInput();
        ExpectCleanEnd();
    }
}

TEST_F(CommandLine, EndsOnSigterm) {
    Run({"-"});
    // Reaching the service first shows that the bench is running when the signal arrives.
    ASSERT_FALSE(HasCard("Veska Virtual Reader 00 00"));
    kill(program_->Pid(), SIGTERM);
    // Expects a normal exit with code 0, so the program has to handle SIGTERM; the signal's
    // default action would count as a failure.
    ExpectCleanEnd();
}

}  // namespace
