// SPDX-License-Identifier: Apache-2.0
// Benches beside each other, one after another, and beside a system pcscd.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include "PcscTestSupport.h"
#include "testbench/BenchEnvironment.h"
#include "testbench/ChildProcess.h"
#include "testbench/ClientLink.h"
#include "testbench/FreePorts.h"

namespace {

using benchtest::Connection;
using benchtest::Context;
using benchtest::ProfileAtr;
using benchtest::ProfilePath;

// Starts further benches next to the program-wide one and checks, through PC/SC clients, which
// daemon a new context reaches. The tests share one piece of process-wide state, the choice of the
// current bench: starting a bench takes it, MakeCurrent moves it, and destroying the current bench
// hands it back. The order of those calls and of opening a context therefore decides what each
// check sees. The last test puts a daemon on the system socket and compares that socket before and
// after a bench's life.
constexpr const char* kSystemSocket = "/run/pcscd/pcscd.comm";

// A failed start is recorded with its error text but does not end the test, so callers still have
// to assert on the returned pointer before using it.
std::unique_ptr<testbench::Bench> StartBench() {
    std::string error;
    auto started = testbench::Bench::Start(&error);
    EXPECT_NE(started, nullptr) << error;
    return started;
}

std::set<std::uint16_t> Ports(const testbench::Bench& b) {
    std::set<std::uint16_t> ports;
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) ports.insert(b.Port(slot));
    return ports;
}

bool Disjoint(const std::set<std::uint16_t>& a, const std::set<std::uint16_t>& b) {
    for (std::uint16_t port : a) {
        if (b.count(port) != 0) return false;
    }
    return true;
}

class MultipleBenches : public ::testing::Test {
  protected:
    testbench::Bench& First() { return testbench::BenchEnvironment::Get(); }

    // A test's own benches are locals and are gone by now. The shared bench outlives the test, so
    // it is made current and its slots are emptied for the next one.
    void TearDown() override {
        First().MakeCurrent();
        for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) First().Eject(slot);
    }
};

TEST_F(MultipleBenches, TwoAtOnceKeepTheirOwnPortsReadersAndCards) {
    std::string error;
    ASSERT_TRUE(First().Insert(1, ProfilePath("card300.ini"), &error)) << error;
    const std::string reader1 = First().ReaderName(1);

    auto second = StartBench();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(Disjoint(Ports(First()), Ports(*second)));
    EXPECT_NE(second->RunDirectory(), First().RunDirectory());
    EXPECT_NE(second->SocketPath(), First().SocketPath());

    // The newest bench is current: a new client sees its readers, where slot 1 is empty.
    EXPECT_EQ(Context().Readers().size(), 4u);
    EXPECT_FALSE(Context().HasCard(reader1));

    // Both benches keep working whichever is current.
    ASSERT_TRUE(second->Insert(0, ProfilePath("card400.ini"), &error)) << error;
    ASSERT_TRUE(First().Insert(0, ProfilePath("generic.ini"), &error)) << error;
    {
        Context context;
        // The exclusive connection lasts only for this block. The card is disconnected before the
        // context is released, because locals are destroyed in reverse order.
        Connection card(context, second->ReaderName(0), SCARD_SHARE_EXCLUSIVE);
        ASSERT_EQ(card.Result(), SCARD_S_SUCCESS);
        std::string name;
        std::vector<std::uint8_t> atr;
        ASSERT_EQ(card.Status(&name, &atr), SCARD_S_SUCCESS);
        // Slot 0 of the first bench holds generic.ini at this point, so matching card400.ini's ATR
        // shows that the connection went to the second bench.
        EXPECT_EQ(atr, ProfileAtr(ProfilePath("card400.ini")));
    }

    First().MakeCurrent();
    // Each check builds a new temporary Context, so it follows the choice of bench made just
    // before it.
    EXPECT_TRUE(Context().HasCard(reader1));
    second->MakeCurrent();
    EXPECT_FALSE(Context().HasCard(reader1));

    // When the current bench stops, the one started before it is current again.
    second.reset();
    EXPECT_TRUE(Context().HasCard(reader1));
}

TEST_F(MultipleBenches, OneAfterAnotherEachRunsInAFreshDirectory) {
    std::string firstRun;
    std::string error;
    {
        auto earlier = StartBench();
        ASSERT_NE(earlier, nullptr);
        firstRun = earlier->RunDirectory();
        ASSERT_TRUE(earlier->Insert(2, ProfilePath("card300.ini"), &error)) << error;
        EXPECT_TRUE(Context().HasCard(earlier->ReaderName(2)));
    }
    EXPECT_FALSE(std::filesystem::exists(firstRun));

    auto later = StartBench();
    ASSERT_NE(later, nullptr);
    EXPECT_NE(later->RunDirectory(), firstRun);
    EXPECT_FALSE(Context().HasCard(later->ReaderName(2)));  // a new daemon, not the old one
    ASSERT_TRUE(later->Insert(2, ProfilePath("card400.ini"), &error)) << error;
    EXPECT_TRUE(Context().HasCard(later->ReaderName(2)));
}

// A stand-in for the machine's own pcscd in the host's mount namespace on /run/pcscd, started
// only when no system pcscd answers there; it stops at the end of the test.
class HostDaemon {
  public:
    // Only a completed connect counts, so a socket file left behind without a listener gives
    // false. At most one byte less than sun_path is copied, and the zeroed struct supplies the
    // terminator.
    static bool SocketAnswers(const std::string& path) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        const bool answers =
            connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return answers;
    }

    // Returns true once the socket accepts a connection. The wait is up to 1000 tries 10 ms apart,
    // about 10 seconds, and ends early if the daemon exits; the error then carries the end of its
    // log.
    bool Start(std::string* error) {
        char pattern[] = "/tmp/veska-host-pcscd.XXXXXX";
        std::vector<std::uint16_t> ports;
        if (mkdtemp(pattern) == nullptr || !testbench::FindFreePortPairs(1, &ports, error)) {
            return false;
        }
        directory_ = pattern;
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before pcscd is started to read it.
        std::ofstream(directory_ + "/reader.conf")
            << "FRIENDLYNAME \"Veska Host Reader\"\nDEVICENAME /dev/null:" << ports[0]
            << "\nLIBPATH /usr/lib/pcsc/drivers/serial/libifdvpcd.so\nCHANNELID " << ports[0]
            << "\n";
        // A directory that is already there makes this call fail, which does not matter here.
        mkdir("/run/pcscd", 0755);
        testbench::ChildProcess::Options options;
        options.argv = {"/usr/sbin/pcscd", "--foreground", "--config", directory_ + "/reader.conf"};
        options.logPath = directory_ + "/pcscd.log";
        daemon_ = testbench::ChildProcess::Spawn(options, error);
        if (!daemon_) return false;
        for (int tries = 0; tries < 1000 && daemon_->Running(); ++tries) {
            if (SocketAnswers(kSystemSocket)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        *error =
            "pcscd in the host namespace did not come up" + testbench::LogTail(options.logPath);
        return false;
    }
    bool Running() { return daemon_ != nullptr && daemon_->Running(); }

    // The daemon goes first, since its configuration and log lie in the directory removed next. An
    // empty directory_ means there is nothing to delete.
    ~HostDaemon() {
        daemon_.reset();
        if (!directory_.empty()) std::filesystem::remove_all(directory_);
    }

  private:
    std::string directory_;
    std::unique_ptr<testbench::ChildProcess> daemon_;
};

TEST_F(MultipleBenches, RunsBesideASystemDaemonAndLeavesItAlone) {
    HostDaemon standIn;
    if (!HostDaemon::SocketAnswers(kSystemSocket)) {
        std::string error;
        if (!standIn.Start(&error)) GTEST_SKIP() << "no system pcscd to run beside: " << error;
    }
    struct stat before = {};
    ASSERT_EQ(stat(kSystemSocket, &before), 0);

    auto beside = StartBench();
    ASSERT_NE(beside, nullptr);
    // equivalent compares the directories themselves rather than their spelling, so two paths
    // leading to one directory would be caught.
    EXPECT_FALSE(std::filesystem::equivalent("/run/pcscd", beside->RunDirectory()));
    std::string error;
    ASSERT_TRUE(beside->Insert(0, ProfilePath("card300.ini"), &error)) << error;
    EXPECT_TRUE(Context().HasCard(beside->ReaderName(0)));
    beside.reset();

    struct stat after = {};
    ASSERT_EQ(stat(kSystemSocket, &after), 0);
    // A socket file that was removed and created again would normally have another inode number,
    // even under the same path.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_TRUE(HostDaemon::SocketAnswers(kSystemSocket));
    SCARDCONTEXT system = 0;
    ASSERT_EQ(testbench::client_link::EstablishContextAt(kSystemSocket, &system), SCARD_S_SUCCESS);
    char readers[2048] = "";
    DWORD size = sizeof readers;
    LONG listed = SCardListReaders(system, nullptr, readers, &size);
    // Released before the assertions, because a failing ASSERT returns from the test at once.
    SCardReleaseContext(system);
    if (standIn.Running()) {
        ASSERT_EQ(listed, SCARD_S_SUCCESS);
        EXPECT_STREQ(readers, "Veska Host Reader 00 00");
    }
}

}  // namespace
