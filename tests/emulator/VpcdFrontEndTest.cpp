// SPDX-License-Identifier: Apache-2.0
// veska-card-emu against a stand-in for the virtual reader driver: a TCP
// server speaking the reader side of the protocol, with the emulator's stdin
// and stdout as the test bench uses them.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/HexText.h"

// POSIX leaves this declaration to the program. It is passed to posix_spawn so that the emulator
// inherits the environment of the test.
extern char** environ;

namespace {

// Upper bound for anything to arrive; only there so that a broken emulator
// fails the test instead of hanging it.
constexpr int kPatienceMs = 20000;

const std::string kProfile = std::string(VESKA_TEST_PROFILE_DIR) + "/card300.ini";
const std::string kAtr = "3B7E1100008680000310000001434F53312E30";

bool WaitReadable(int fd, int timeoutMs) {
    pollfd entry = {fd, POLLIN, 0};
    // A closed peer also makes poll return 1, and the read that follows then reports the end.
    // WaitClosed and ReadLine depend on that. A timeout (0) and an error (-1) both count as not
    // readable.
    return poll(&entry, 1, timeoutMs) == 1;
}

std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(platform::ParseHex(hex, &bytes)) << hex;
    return bytes;
}

// The reader's end of one link.
class ReaderLink {
  public:
    // Takes ownership of the descriptor, which is closed with the object. Copying is deleted
    // because two owners would close it twice.
    explicit ReaderLink(int fd) : fd_(fd) {}
    ReaderLink(const ReaderLink&) = delete;
    ReaderLink& operator=(const ReaderLink&) = delete;
    ~ReaderLink() {
        if (fd_ >= 0) close(fd_);
    }

    bool Send(const std::vector<uint8_t>& payload) const {
        // Each message is a two-byte length, high byte first, and then the payload, so a payload
        // may have at most 65535 bytes. The ATR request 04 goes out as 00 01 04.
        std::vector<uint8_t> message = {static_cast<uint8_t>(payload.size() >> 8),
                                        static_cast<uint8_t>(payload.size())};
        message.insert(message.end(), payload.begin(), payload.end());
        // MSG_NOSIGNAL turns a send on a link closed by the emulator into an error result. Without
        // it, SIGPIPE would end the whole test program.
        return send(fd_, message.data(), message.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(message.size());
    }

    // The next message's payload as hex; none when the link closed.
    std::optional<std::string> Receive() const {
        uint8_t header[2];
        if (!ReadExactly(header, 2)) return std::nullopt;
        std::vector<uint8_t> payload(static_cast<size_t>(header[0] << 8 | header[1]));
        // A zero length needs no further read and gives an empty string, which differs from the
        // nullopt of a closed link or a timeout.
        if (!ReadExactly(payload.data(), payload.size())) return std::nullopt;
        return platform::ToHex(payload);
    }

    // Sends and waits for the answer.
    std::optional<std::string> Exchange(const std::string& hex) const {
        // Use this only for messages that get an answer. After one that gets none, Receive would
        // wait the full kPatienceMs and give nullopt, the same result as a failed send.
        if (!Send(Bytes(hex))) return std::nullopt;
        return Receive();
    }

    // True once the other side closed the link.
    bool WaitClosed() const {
        uint8_t byte;
        // A recv result of 0 means an orderly close. An unread answer would give 1 and so false,
        // which means that earlier answers must have been received first.
        return WaitReadable(fd_, kPatienceMs) && recv(fd_, &byte, 1, 0) == 0;
    }

  private:
    bool ReadExactly(uint8_t* out, size_t len) const {
        // TCP keeps no message boundaries, so one recv may bring only part of what was asked for.
        // The time limit applies to each wait, not to the whole read.
        while (len > 0) {
            if (!WaitReadable(fd_, kPatienceMs)) return false;
            const ssize_t got = recv(fd_, out, len, 0);
            if (got <= 0) return false;
            out += got;
            len -= static_cast<size_t>(got);
        }
        return true;
    }

    int fd_;
};

// The listening side of the virtual reader on a free local port.
class FakeReader {
  public:
    FakeReader() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in address is still zero here, so the system picks a free one, and getsockname
        // reads it back for the emulator's --port argument. The socket is only bound at this
        // point; connections are refused until Listen is called.
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    FakeReader(const FakeReader&) = delete;
    FakeReader& operator=(const FakeReader&) = delete;
    ~FakeReader() { close(fd_); }

    uint16_t Port() const { return port_; }
    void Listen() const { listen(fd_, 4); }
    // A pending connection makes a listening socket readable, so a timeout of 0 checks for one
    // without waiting or accepting it.
    bool HasWaitingConnection() const { return WaitReadable(fd_, 0); }

    std::unique_ptr<ReaderLink> Accept() const {
        if (!WaitReadable(fd_, kPatienceMs)) return nullptr;
        // The close-on-exec flag keeps an emulator started later from inheriting this link, which
        // would hold it open after ReaderLink closes it.
        const int link = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        return link < 0 ? nullptr : std::make_unique<ReaderLink>(link);
    }

  private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// veska-card-emu as a child process with pipes on stdin and stdout.
class EmulatorProcess {
  public:
    explicit EmulatorProcess(const std::vector<std::string>& args) {
        int input[2];
        int output[2];
        // Close-on-exec keeps the original pipe ends out of the child, while the copies made by
        // dup2 onto stdin and stdout lose the flag and stay open. If the child inherited input[1],
        // it would hold its own stdin open and never see the end of input.
        if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        std::vector<std::string> argv = {VESKA_TEST_CARD_EMU};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> pointers;
        // The pointers lead into the strings of argv, so they are collected only once argv is
        // complete, as growing it could move the strings. posix_spawn needs the null pointer at
        // the end.
        for (std::string& arg : argv) pointers.push_back(arg.data());
        pointers.push_back(nullptr);
        if (posix_spawn(&pid_, VESKA_TEST_CARD_EMU, &actions, nullptr, pointers.data(), environ) !=
            0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up the child's ends. With output[1] still open here, ReadLine would not
        // see the end of output when the emulator exits.
        close(input[0]);
        close(output[1]);
        stdin_ = input[1];
        stdout_ = output[0];
    }
    EmulatorProcess(const EmulatorProcess&) = delete;
    EmulatorProcess& operator=(const EmulatorProcess&) = delete;
    ~EmulatorProcess() {
        CloseStdin();
        // A set exitStatus_ means the process has already been reaped and its id may belong to
        // another one, so it must not be signalled. Otherwise the child is killed and then waited
        // for, so that no zombie remains.
        if (pid_ > 0 && !exitStatus_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (stdout_ >= 0) close(stdout_);
    }

    bool Started() const { return pid_ > 0; }

    void WriteLine(const std::string& line) const {
        const std::string text = line + "\n";
        // The assertion leaves only this function when it fails, so Command still goes on to
        // ReadLine.
        ASSERT_EQ(write(stdin_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next line on stdout; none at end of output.
    std::optional<std::string> ReadLine() {
        for (;;) {
            // One read may bring several lines or part of one, so the remainder stays in buffered_
            // for the next call. From "ok\nrea" the call returns ok and keeps rea. Text without a
            // final newline is not returned when the output ends.
            const size_t end = buffered_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffered_.substr(0, end);
                buffered_.erase(0, end + 1);
                return line;
            }
            char chunk[4096];
            if (!WaitReadable(stdout_, kPatienceMs)) return std::nullopt;
            const ssize_t got = read(stdout_, chunk, sizeof chunk);
            if (got <= 0) return std::nullopt;
            buffered_.append(chunk, static_cast<size_t>(got));
        }
    }

    std::optional<std::string> Command(const std::string& line) {
        // Replies are matched to commands by order alone, so each earlier line, including the
        // initial ready, must have been read before.
        WriteLine(line);
        return ReadLine();
    }

    void CloseStdin() {
        if (stdin_ >= 0) close(stdin_);
        // The -1 makes a second call do nothing, which matters because the destructor calls this
        // again after a test has closed stdin itself.
        stdin_ = -1;
    }

    // Exit code once the process ended; none if it was killed or still runs.
    std::optional<int> WaitExit() {
        const auto giveUp =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kPatienceMs);
        int status = 0;
        // WNOHANG returns 0 while the child still runs, so this checks about every 10 ms until the
        // deadline instead of blocking without limit.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > giveUp) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The raw status is stored even if a signal ended the process, because the destructor
        // needs to know that it was reaped.
        exitStatus_ = status;
        if (!WIFEXITED(status)) return std::nullopt;
        return WEXITSTATUS(status);
    }

  private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::string buffered_;
    std::optional<int> exitStatus_;
};

std::vector<std::string> Args(const FakeReader& reader, const std::string& profile = kProfile) {
    return {"--port", std::to_string(reader.Port()), "--profile", profile};
}

// An emulator connected to a listening fake reader.
class VpcdFrontEnd : public testing::Test {
  protected:
    void SetUp() override {
        // Listening starts before the emulator does, so its first connection attempt can succeed.
        // The ready line is read last to leave stdout empty for the first Command of a test.
        reader_.Listen();
        emulator_ = std::make_unique<EmulatorProcess>(Args(reader_));
        ASSERT_TRUE(emulator_->Started());
        link_ = reader_.Accept();
        ASSERT_NE(link_, nullptr);
        ASSERT_EQ(emulator_->ReadLine(), "ready");
    }

    // Members are destroyed in reverse order: the link closes first, then the emulator is ended,
    // and the listening socket goes last.
    FakeReader reader_;
    std::unique_ptr<EmulatorProcess> emulator_;
    std::unique_ptr<ReaderLink> link_;
};

TEST_F(VpcdFrontEnd, AnswersAtrRequestsAndCommands) {
    const struct {
        const char* what;
        const char* message;
        std::string answer;  // empty: length only checked below
    } cases[] = {
        {"ATR", "04", kAtr},
        {"unknown instruction", "00AA000000", "6D00"},
        {"wrong class", "A0AA000000", "6E00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(link_->Exchange(c.message), c.answer) << c.what;
    }
    const auto challenge = link_->Exchange("0084000008");
    ASSERT_TRUE(challenge.has_value());
    // Eight random bytes are 16 hex digits and the status word adds four, so the status starts at
    // offset 16. The bytes themselves are not compared.
    EXPECT_EQ(challenge->size(), 20u);
    EXPECT_EQ(challenge->substr(16), "9000");
}

TEST_F(VpcdFrontEnd, PowerMessagesResetTheCardWithoutAnswer) {
    for (const char* power : {"00", "01", "02"}) {
        SCOPED_TRACE(power);
        // With chain set, 0084 answers 61 and the number of waiting bytes instead of the data,
        // here 6108 for eight. That leaves something in the card for the power message to wipe,
        // and 6985 on the fetch shows that it is gone.
        ASSERT_EQ(emulator_->Command("chain 0084 1"), "ok");
        ASSERT_EQ(link_->Exchange("0084000008"), "6108");
        ASSERT_TRUE(link_->Send(Bytes(power)));
        // Had the power message been answered, this would read that answer.
        EXPECT_EQ(link_->Exchange("00C0000008"), "6985");
    }
    EXPECT_EQ(link_->Exchange("04"), kAtr);
}

TEST_F(VpcdFrontEnd, StdinLinesSteerAndInspectTheCard) {
    EXPECT_EQ(emulator_->Command("history"), "ok");
    // The last argument limits the scripted answer to one use, so the second 00AA gets the usual
    // 6D00. The history lists both commands, the scripted one included.
    EXPECT_EQ(emulator_->Command("script 00AA 6A82 1"), "ok");
    EXPECT_EQ(link_->Exchange("00AA000000"), "6A82");
    EXPECT_EQ(link_->Exchange("00AA000000"), "6D00");
    EXPECT_EQ(emulator_->Command("history"), "ok 00AA000000 00AA000000");
    EXPECT_EQ(emulator_->Command("history-clear"), "ok");
    EXPECT_EQ(emulator_->Command("  history  "), "ok");
    EXPECT_EQ(emulator_->Command("info"), "ok family=300 atr=" + kAtr);
    EXPECT_EQ(emulator_->Command("chain 0084"), "ok");
    EXPECT_EQ(link_->Exchange("0084000010"), "6110");
    // Le is 0x10, so the answer holds 16 bytes, or 32 hex digits, before the status word.
    const auto piece = link_->Exchange("00C0000010");
    ASSERT_TRUE(piece.has_value());
    EXPECT_EQ(piece->substr(32), "9000");
    EXPECT_EQ(emulator_->Command("clear"), "ok");
    for (const char* bad : {"bogus", "", "script 0G 9000"}) {
        const auto reply = emulator_->Command(bad);
        ASSERT_TRUE(reply.has_value()) << bad;
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix. An unknown word, an empty line and a bad hex digit must each get an error reply
        // and leave the emulator running for the next command.
        EXPECT_EQ(reply->rfind("err ", 0), 0u) << bad << ": " << *reply;
    }
}

TEST_F(VpcdFrontEnd, RemoveDropsTheLinkAndInsertBringsItBack) {
    ASSERT_EQ(emulator_->Command("chain 0084"), "ok");
    ASSERT_EQ(link_->Exchange("0084000008"), "6108");
    EXPECT_EQ(emulator_->Command("remove"), "ok");
    EXPECT_TRUE(link_->WaitClosed());
    // Removing an absent card is accepted, as is inserting a present one at the end of the test.
    EXPECT_EQ(emulator_->Command("remove"), "ok");
    EXPECT_EQ(emulator_->Command("insert"), "ok");
    link_ = reader_.Accept();
    ASSERT_NE(link_, nullptr);
    EXPECT_EQ(link_->Exchange("04"), kAtr);
    // The card was out of the reader: the pending data is gone.
    EXPECT_EQ(link_->Exchange("00C0000008"), "6985");
    EXPECT_EQ(emulator_->Command("insert"), "ok");
}

TEST_F(VpcdFrontEnd, ReconnectsWhenTheReaderDropsTheLink) {
    // The old link must be closed before Accept is called. Assigning the result of Accept directly
    // would keep it open during the wait, and the emulator would have no reason to connect again.
    link_.reset();
    link_ = reader_.Accept();
    ASSERT_NE(link_, nullptr);
    EXPECT_EQ(link_->Exchange("04"), kAtr);
    // A second ready line after the reconnect would be read here in place of ok. The bare ok also
    // shows that the ATR request does not count as a command in the history.
    EXPECT_EQ(emulator_->Command("history"), "ok");
}

TEST_F(VpcdFrontEnd, QuitEndsTheProgram) {
    // The reply must arrive before the program ends, so quit is acknowledged like the other
    // commands.
    EXPECT_EQ(emulator_->Command("quit"), "ok");
    EXPECT_EQ(emulator_->WaitExit(), 0);
    EXPECT_TRUE(link_->WaitClosed());
}

TEST_F(VpcdFrontEnd, EndOfInputEndsTheProgram) {
    emulator_->CloseStdin();
    EXPECT_EQ(emulator_->WaitExit(), 0);
}

TEST(VpcdFrontEndStart, WaitsForTheReaderToListen) {
    FakeReader reader;  // bound, not yet listening: connections are refused
    EmulatorProcess emulator(Args(reader));
    ASSERT_TRUE(emulator.Started());
    // Gives the emulator time to start and be refused, so that the later connection comes from a
    // retry.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    reader.Listen();
    auto link = reader.Accept();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(emulator.ReadLine(), "ready");
    EXPECT_EQ(link->Exchange("04"), kAtr);
}

TEST(VpcdFrontEndStart, AbsentStartsWithoutTheCardInTheReader) {
    FakeReader reader;
    reader.Listen();
    EmulatorProcess emulator(
        {"--absent", "--port", std::to_string(reader.Port()), "--profile", kProfile});
    ASSERT_EQ(emulator.ReadLine(), "ready");
    // The reply shows that the emulator is already handling commands, so the check for a
    // connection does not simply run ahead of its start.
    EXPECT_EQ(emulator.Command("history"), "ok");
    EXPECT_FALSE(reader.HasWaitingConnection());
    EXPECT_EQ(emulator.Command("insert"), "ok");
    auto link = reader.Accept();
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->Exchange("04"), kAtr);
}

TEST(VpcdFrontEndStart, RejectsBadCommandLines) {
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{}, 2},
        {{"--port", "5000"}, 2},
        {{"--profile", kProfile}, 2},
        {{"--port", "0", "--profile", kProfile}, 2},
        {{"--port", "65536", "--profile", kProfile}, 2},
        {{"--port", "12ab", "--profile", kProfile}, 2},
        {{"--port", "5000", "--profile", kProfile, "--colour"}, 2},
        {{"--port", "5000", "--profile", kProfile, "--host"}, 2},
        {{"--port", "5000", "--profile", "/nonexistent.ini"}, 1},
    };
    for (const auto& c : cases) {
        EmulatorProcess emulator(c.args);
        ASSERT_TRUE(emulator.Started());
        EXPECT_EQ(emulator.WaitExit(), c.exitCode) << testing::PrintToString(c.args);
        // The pipe keeps its contents after the process has exited, so a line printed before the
        // failure would still be found here. None means that nothing, not even ready, was reported
        // on stdout.
        EXPECT_EQ(emulator.ReadLine(), std::nullopt);
    }
}

}  // namespace
