// veska-bench, the bench for trying things by hand.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <filesystem>

#include "PcscTestSupport.h"
#include "testbench/ChildProcess.h"
#include "testbench/ClientLink.h"
#include "testbench/ReaderWatch.h"

namespace {

using benchtest::ProfilePath;
using std::chrono::seconds;

constexpr const char* kSocketPrefix = "PCSCLITE_CSOCK_NAME=";

class CommandLine : public ::testing::Test {
  protected:
    // Starts veska-bench and reads its report: the socket line and one line per slot.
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
        ASSERT_TRUE(program_->ReadLine(&line, seconds(60))) << testbench::LogTail(options.logPath);
        ASSERT_EQ(line.rfind(kSocketPrefix, 0), 0u) << line;
        socket_ = line.substr(std::string(kSocketPrefix).size());
        for (int slot = 0; slot < 4; ++slot) {
            ASSERT_TRUE(program_->ReadLine(&line, seconds(10)));
            report_.push_back(line);
        }
    }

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
        return watch && watch->WaitForCard(reader, true, std::chrono::steady_clock::now(), &error);
    }

    void ExpectCleanEnd() {
        ASSERT_TRUE(program_->WaitForExit(seconds(30)));
        EXPECT_TRUE(WIFEXITED(program_->ExitStatus()));
        EXPECT_EQ(WEXITSTATUS(program_->ExitStatus()), 0);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(socket_).parent_path()));
    }

    void TearDown() override {
        program_.reset();
        std::filesystem::remove(LogPath());
    }

    static std::string LogPath() { return testing::TempDir() + "/veska-bench-test.log"; }

    std::unique_ptr<testbench::ChildProcess> program_;
    std::string socket_;
    std::vector<std::string> report_;
};

TEST_F(CommandLine, ReportsReadersServesCommandsAndEndsWithItsInput) {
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
    for (const Exchange& e : exchanges) {
        EXPECT_EQ(Command(e.command).rfind(e.answerStart, 0), 0u) << e.command;
    }
    EXPECT_FALSE(HasCard("Veska Q Fob 00 00"));
    EXPECT_TRUE(HasCard("Veska Q Fob 00 01"));

    program_->CloseInput();
    ExpectCleanEnd();
}

TEST_F(CommandLine, EndsOnSigterm) {
    Run({});
    ASSERT_FALSE(HasCard("Veska Virtual Reader 00 00"));
    kill(program_->Pid(), SIGTERM);
    ExpectCleanEnd();
}

}  // namespace
