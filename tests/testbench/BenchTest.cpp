// SPDX-License-Identifier: Apache-2.0
// The program's bench seen through the PC/SC client library, as the card access library sees it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "PcscTestSupport.h"
#include "testbench/BenchEnvironment.h"

namespace {

using benchtest::Connection;
using benchtest::Context;
using benchtest::ProfileAtr;
using benchtest::ProfilePath;

// Changes what sits in the readers of the program's shared bench and checks the effect through
// PC/SC client calls. Bench inserts, removes and ejects cards by slot number, while Context and
// Connection show what a client then sees. The bench outlives the single test, so the fixture
// empties the slots before and after each one. The array index is the slot number, so the names
// must stay in slot order.
const char* const kReaderNames[testbench::Bench::kSlots] = {
    "Veska Virtual Reader 00 00",
    "Veska Virtual Reader 00 01",
    "Veska Q Fob 00 00",
    "Veska Q Fob 00 01",
};

class BenchTest : public ::testing::Test {
  protected:
    // Returns the shared bench by reference, so a change to its service or slots reaches later
    // tests unless it is undone.
    testbench::Bench& Bench() { return testbench::BenchEnvironment::Get(); }

    // Every test starts and ends with four empty readers.
    void SetUp() override { EjectAll(); }
    void TearDown() override { EjectAll(); }

    // Relies on Eject succeeding for a slot that is already empty, since most slots are unused in
    // a typical test. A failure during SetUp keeps the test body from running.
    void EjectAll() {
        for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
            std::string error;
            ASSERT_TRUE(Bench().Eject(slot, &error)) << error;
        }
    }

    // A failed assertion leaves only this helper, not the test that called it; the test goes on
    // and its own checks then fail too.
    void InsertCard(int slot, const std::string& profile) {
        std::string error;
        ASSERT_TRUE(Bench().Insert(slot, ProfilePath(profile), &error)) << error;
    }
};

// A stopped service answers no client; restarted, it lists the same readers and
// shows the cards that were in them, and a removed card stays out.
TEST_F(BenchTest, ServiceStopsAndComesBackWithItsCards) {
    InsertCard(0, "card300.ini");
    InsertCard(1, "card400.ini");
    std::string error;
    // Slot 1 is emptied while its emulator stays, so the restart has to bring back one card and
    // leave the other out.
    ASSERT_TRUE(Bench().Remove(1, &error)) << error;
    Bench().StopService();
    // A new client is created here because the question is whether the stopped service accepts
    // one.
    EXPECT_NE(Context().Result(), SCARD_S_SUCCESS);
    ASSERT_TRUE(Bench().RestartService(&error)) << error;
    Context context;
    ASSERT_EQ(context.Result(), SCARD_S_SUCCESS);
    EXPECT_EQ(context.Readers().size(), static_cast<std::size_t>(testbench::Bench::kSlots));
    EXPECT_TRUE(context.HasCard(kReaderNames[0]));
    EXPECT_FALSE(context.HasCard(kReaderNames[1]));
    Connection connection(context, kReaderNames[0], SCARD_SHARE_EXCLUSIVE);
    EXPECT_EQ(connection.Result(), SCARD_S_SUCCESS);
}

TEST_F(BenchTest, ListsFourReadersUnderTheirNames) {
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        EXPECT_EQ(Bench().ReaderName(slot), kReaderNames[slot]) << "slot " << slot;
    }
    // The first number past the last slot has an empty name.
    EXPECT_EQ(Bench().ReaderName(testbench::Bench::kSlots), "");

    Context context;
    ASSERT_EQ(context.Result(), SCARD_S_SUCCESS);
    std::vector<std::string> listed = context.Readers();
    std::vector<std::string> expected(std::begin(kReaderNames), std::end(kReaderNames));
    // Both lists are sorted so that the order in which the service lists its readers does not
    // matter.
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);
}

TEST_F(BenchTest, ClientsOfTheProcessReachTheBench) {
    EXPECT_EQ(Bench().SocketPath(), Bench().RunDirectory() + "/pcscd.comm");
    const char* socket = getenv("PCSCLITE_CSOCK_NAME");
    ASSERT_NE(socket, nullptr);
    // Compared as canonical paths, so a symbolic link in either one does not make the same socket
    // look different.
    EXPECT_EQ(std::filesystem::canonical(socket), std::filesystem::canonical(Bench().SocketPath()))
        << socket;

    // The set drops duplicates, so four entries prove four different ports. Within the pairs 0 and
    // 1, and 2 and 3, the ports must also be consecutive; the distance between the pairs is left
    // open.
    std::set<std::uint16_t> ports;
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) ports.insert(Bench().Port(slot));
    EXPECT_EQ(ports.size(), 4u);
    EXPECT_EQ(Bench().Port(1), Bench().Port(0) + 1);
    EXPECT_EQ(Bench().Port(3), Bench().Port(2) + 1);
}

struct CardCase {
    int slot;
    const char* profile;
};

// GoogleTest finds this overload through the argument's type and uses it to describe the parameter
// of a failed case.
void PrintTo(const CardCase& c, std::ostream* out) {
    *out << "slot " << c.slot << " " << c.profile;
}

// Test names may hold only letters, digits and underscores, which rules out the profile's file
// name. The slot alone is unique only while no two cases share one.
std::string CaseName(const ::testing::TestParamInfo<CardCase>& info) {
    return "Slot" + std::to_string(info.param.slot);
}

class InsertedCard : public BenchTest, public ::testing::WithParamInterface<CardCase> {};

// Also shows that the slots do not share a connection to the emulators: the card is in its own
// reader and in no other.
TEST_P(InsertedCard, ShowsInItsOwnReaderWithTheProfilesAtr) {
    const CardCase& c = GetParam();
    InsertCard(c.slot, c.profile);

    Context context;
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        // The expected value is the comparison itself: for a card in slot 2 the four readers must
        // show false, false, true, false.
        EXPECT_EQ(context.HasCard(kReaderNames[slot]), slot == c.slot) << "reader " << slot;
    }
    Connection card(context, kReaderNames[c.slot], SCARD_SHARE_EXCLUSIVE);
    ASSERT_EQ(card.Result(), SCARD_S_SUCCESS);
    std::string reader;
    std::vector<std::uint8_t> atr;
    ASSERT_EQ(card.Status(&reader, &atr), SCARD_S_SUCCESS);
    EXPECT_EQ(reader, kReaderNames[c.slot]);
    const std::vector<std::uint8_t> expected = ProfileAtr(ProfilePath(c.profile));
    // Without this check, a profile whose ATR could not be read would match an empty ATR from the
    // reader.
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(atr, expected);
}

// Each slot gets a different profile, so a card that turns up in the wrong reader also brings the
// wrong ATR.
INSTANTIATE_TEST_SUITE_P(EverySlot, InsertedCard,
                         ::testing::Values(CardCase{0, "card300.ini"}, CardCase{1, "card400.ini"},
                                           CardCase{2, "card600-mark950.ini"},
                                           CardCase{3, "generic.ini"}),
                         CaseName);

TEST_F(BenchTest, RefusesASecondConnectionWhileOneIsExclusive) {
    InsertCard(0, "card300.ini");
    Context holder;
    Connection exclusive(holder, kReaderNames[0], SCARD_SHARE_EXCLUSIVE);
    ASSERT_EQ(exclusive.Result(), SCARD_S_SUCCESS);

    // A separate context makes the second connection come from another client. Both modes must be
    // refused, since an exclusive holder shuts out shared access as well.
    Context other;
    for (DWORD mode : {SCARD_SHARE_EXCLUSIVE, SCARD_SHARE_SHARED}) {
        Connection second(other, kReaderNames[0], mode);
        EXPECT_EQ(second.Result(), SCARD_E_SHARING_VIOLATION) << "share mode " << mode;
    }
}

TEST_F(BenchTest, RemoveEmptiesTheReaderAndReinsertBringsTheCardBack) {
    InsertCard(1, "card300.ini");
    std::string error;
    ASSERT_TRUE(Bench().Remove(1, &error)) << error;
    EXPECT_TRUE(Bench().HasEmulator(1));  // the card is out, its emulator keeps its state
    Context context;
    EXPECT_TRUE(context.State(kReaderNames[1]) & SCARD_STATE_EMPTY);
    // The temporary connection ends with this statement, so it cannot hold the reader when the
    // card comes back.
    EXPECT_EQ(Connection(context, kReaderNames[1], SCARD_SHARE_EXCLUSIVE).Result(),
              SCARD_E_NO_SMARTCARD);

    ASSERT_TRUE(Bench().Reinsert(1, &error)) << error;
    Connection card(context, kReaderNames[1], SCARD_SHARE_EXCLUSIVE);
    ASSERT_EQ(card.Result(), SCARD_S_SUCCESS);
    std::string reader;
    std::vector<std::uint8_t> atr;
    ASSERT_EQ(card.Status(&reader, &atr), SCARD_S_SUCCESS);
    EXPECT_EQ(atr, ProfileAtr(ProfilePath("card300.ini")));
}

TEST_F(BenchTest, InsertingAgainReplacesTheCard) {
    InsertCard(0, "card300.ini");
    Context context;
    std::string reader;
    std::vector<std::uint8_t> atr;
    {
        // This connection stays open across the swap, so its status tells whether the service
        // noticed the old card leaving. The block must end before the exclusive connection below,
        // which an open shared one would block.
        Connection old(context, kReaderNames[0], SCARD_SHARE_SHARED);
        ASSERT_EQ(old.Result(), SCARD_S_SUCCESS);
        InsertCard(0, "card400.ini");
        EXPECT_EQ(old.Status(&reader, &atr), SCARD_W_REMOVED_CARD);  // pcscd saw the first go
    }
    Connection fresh(context, kReaderNames[0], SCARD_SHARE_EXCLUSIVE);
    ASSERT_EQ(fresh.Result(), SCARD_S_SUCCESS);
    ASSERT_EQ(fresh.Status(&reader, &atr), SCARD_S_SUCCESS);
    EXPECT_EQ(atr, ProfileAtr(ProfilePath("card400.ini")));
}

TEST_F(BenchTest, EjectEndsTheEmulatorAndEmptiesTheReader) {
    InsertCard(3, "generic.ini");
    std::string error;
    ASSERT_TRUE(Bench().Eject(3, &error)) << error;
    EXPECT_FALSE(Bench().HasEmulator(3));
    EXPECT_TRUE(Context().State(kReaderNames[3]) & SCARD_STATE_EMPTY);
    // Remove and Reinsert both need an emulator in the slot, and Eject has just ended it.
    EXPECT_FALSE(Bench().Remove(3, &error));
    EXPECT_FALSE(Bench().Reinsert(3, &error));
}

TEST_F(BenchTest, ControlPassesLinesToTheEmulatorAndReturnsItsAnswer) {
    InsertCard(2, "card600-mark950.ini");
    // Starting with old text shows that Control replaces the reply even when the answer carries no
    // further text.
    std::string reply = "stale";
    EXPECT_TRUE(Bench().Control(2, "history-clear", &reply));
    EXPECT_EQ(reply, "");
    EXPECT_TRUE(Bench().Control(2, "info", &reply));
    EXPECT_NE(reply, "");

    struct Refused {
        int slot;
        const char* line;
    };
    const Refused refused[] = {
        {2, "no-such-command"},  // the emulator answers "err ..."
        {2, "info\ninfo"},       // two lines would get two answers
        {0, "info"},             // no emulator in that slot
        {testbench::Bench::kSlots, "info"},
        {-1, "info"},
    };
    for (const Refused& r : refused) {
        // Cleared each time so that a reply found afterwards must come from this refusal and not
        // from the one before.
        reply.clear();
        EXPECT_FALSE(Bench().Control(r.slot, r.line, &reply)) << r.slot << " " << r.line;
        EXPECT_NE(reply, "") << r.slot << " " << r.line;
    }
    // The emulator still answers one line per line after the refusals.
    EXPECT_TRUE(Bench().Control(2, "history-clear", &reply)) << reply;
}

TEST_F(BenchTest, InsertSaysWhatWentWrong) {
    const std::string unreadable = "/nonexistent/card.ini";
    const std::string brokenProfile = testing::TempDir() + "/broken-profile.ini";
    {
        std::ofstream out(brokenProfile);
        out << "[card]\natr = not hex\n";
    }
    struct Case {
        int slot;
        std::string profile;
        std::string mentions;
    };
    // The three cases fail at different stages: the slot number, the profile file, and the start
    // of the emulator with a file it can open but not use. Each message must name its own cause.
    const Case cases[] = {
        {testbench::Bench::kSlots, ProfilePath("card300.ini"), "slot"},
        {0, unreadable, unreadable},
        {0, brokenProfile, "did not get ready"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Bench().Insert(c.slot, c.profile, &error)) << c.profile;
        EXPECT_NE(error.find(c.mentions), std::string::npos) << error;
        // Reader 0 is checked after every case, so a failed insert must not leave a card behind.
        EXPECT_FALSE(Context().HasCard(kReaderNames[0]));
    }
    std::filesystem::remove(brokenProfile);
}

TEST_F(BenchTest, EmulatorFromTheEnvironmentComesFirst) {
    const char* previous = getenv("VESKA_CARD_EMU");
    // Copied because setenv may invalidate the text getenv pointed to; afterwards the pointer only
    // tells whether the variable was set.
    const std::string saved = previous ? previous : "";
    const std::string built = testbench::Bench::EmulatorPath();
    ASSERT_EQ(setenv("VESKA_CARD_EMU", "/nonexistent/veska-card-emu", 1), 0);
    std::string error;
    // The result is kept and the variable restored before anything is checked, so the last
    // comparison sees the earlier setting again.
    const bool inserted = Bench().Insert(0, ProfilePath("card300.ini"), &error);
    if (previous) {
        setenv("VESKA_CARD_EMU", saved.c_str(), 1);
    } else {
        unsetenv("VESKA_CARD_EMU");
    }
    EXPECT_FALSE(inserted);
    EXPECT_NE(error.find("/nonexistent/veska-card-emu"), std::string::npos) << error;
    EXPECT_NE(error.find("VESKA_CARD_EMU"), std::string::npos) << error;
    EXPECT_EQ(testbench::Bench::EmulatorPath(), built);
}

}  // namespace
