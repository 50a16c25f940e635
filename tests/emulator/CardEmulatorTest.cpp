// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "CardSteps.h"
#include "emulator/CardEmulator.h"
#include "platform/HexText.h"

namespace emu {
namespace {

using namespace emu::test;

// The ATR is the same for every family, so differences between these cards come from the family
// alone. The caller owns the card.
std::unique_ptr<CardEmulator> MakeCard(CardFamily family) {
    CardProfile profile;
    profile.atr = Bytes("3B7E1100008680000310000001434F53312E30");
    profile.family = family;
    return std::make_unique<CardEmulator>(profile);
}

// The answer is a std::string because most patterns are put together at run time from AnyBytes and
// a status word.
struct AnswerCase {
    const char* what;
    const char* command;
    std::string answer;  // pattern, see MatchesPattern
};

class EveryFamily : public testing::TestWithParam<CardFamily> {};

// What every card of this cut answers itself, whatever its family.
TEST_P(EveryFamily, AnswersTheIsoCommandsAndRejectsTheRest) {
    // The length is checked before the instruction: 00AA with a wrong length gives 6700, and only
    // a well-formed one gives 6D00. In "00AA0000010102" the 01 after the header is Lc, the next 01
    // the data and 02 the Le, so it is well formed; one more byte makes it malformed. Lengths are
    // hex, so Le 10 asks for 16 bytes.
    const AnswerCase cases[] = {
        {"GET CHALLENGE 8", "0084000008", AnyBytes(8) + "9000"},
        {"GET CHALLENGE 16", "0084000010", AnyBytes(16) + "9000"},
        {"GET CHALLENGE 1", "0084000001", AnyBytes(1) + "9000"},
        {"GET CHALLENGE 255", "00840000FF", AnyBytes(255) + "9000"},
        {"GET CHALLENGE Le 00 gives 8", "0084000000", AnyBytes(8) + "9000"},
        {"GET CHALLENGE without Le", "00840000", "6700"},
        {"GET CHALLENGE with data", "0084000002AABB", "6700"},
        {"GET CHALLENGE with P1 P2", "0084000108", "6A86"},
        {"GET RESPONSE with nothing pending", "00C0000010", "6985"},
        {"unknown instruction", "00AA000000", "6D00"},
        {"unknown proprietary instruction", "80AA000000", "6D00"},
        {"known instruction, other class", "8084000008", "6E00"},
        {"unknown class", "A084000008", "6E00"},
        {"unknown class FF", "FFAA000000", "6E00"},
        {"too short", "0084", "6700"},
        {"empty", "", "6700"},
        {"Lc beyond the data", "00AA00000201", "6700"},
        {"data beyond Lc and Le", "00AA0000010102 03", "6700"},
        {"data with Le", "00AA0000010102", "6D00"},
    };
    // One card answers all rows, so a refused command must not disturb the ones after it.
    auto card = MakeCard(GetParam());
    for (const AnswerCase& c : cases) {
        const std::string answer = Exchange(*card, c.command);
        EXPECT_TRUE(MatchesPattern(answer, c.answer)) << c.what << ": " << answer;
    }
}

// The last argument names each instance after its family. gtest needs these names to be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Families, EveryFamily,
                         testing::Values(CardFamily::Cos300, CardFamily::Cos400, CardFamily::Cos600,
                                         CardFamily::Generic),
                         [](const auto& family) { return std::string(FamilyName(family.param)); });

TEST(CardEmulator, ChallengesAreRandom) {
    auto card = MakeCard(CardFamily::Cos300);
    // Two random 16-byte answers coincide with odds of 1 in 2^128. Two identical refusals would
    // fail the test as well.
    EXPECT_NE(Exchange(*card, "0084000010"), Exchange(*card, "0084000010"));
}

// A new card for each scenario keeps rules, pending data and history from leaking into the next
// one.
void RunScenario(const Scenario& scenario) {
    auto card = MakeCard(CardFamily::Cos300);
    RunSteps(*card, scenario);
}

TEST(CardEmulatorScript, CannedAnswersFollowTheRules) {
    // A rule is a hex prefix, an answer and an optional count, and the newest matching rule that
    // is not used up wins. With 6A81 set first and 6A80 set afterwards for one use, the same
    // command gives 6A80 and then 6A81. A lone "-" stands for an empty prefix or an empty answer.
    // Commands that no rule matches get the card's own answer.
    const Scenario scenarios[] = {
        {"a prefix picks the commands",
         {Ctl("script 0084 6A82"), Cmd("0084000008", "6A82"), Cmd("0084000010", "6A82"),
          Cmd("00AA000000", "6D00")}},
        {"a whole command as prefix",
         {Ctl("script 0084000008 6283"), Cmd("0084000008", "6283"),
          Cmd("0084000010", AnyBytes(16) + "9000")}},
        {"data and status word as given",
         {Ctl("script 00aa 0102039000"), Cmd("00AA000000", "0102039000")}},
        {"a count limits the rule",
         {Ctl("script 00AA 9000 2"), Cmd("00AA000000", "9000"), Cmd("00AA000000", "9000"),
          Cmd("00AA000000", "6D00")}},
        {"later rules first",
         {Ctl("script 00 6F00"), Ctl("script 00AA 6A80"), Cmd("00AA000000", "6A80"),
          Cmd("00BB000000", "6F00")}},
        {"a used-up later rule uncovers the earlier one",
         {Ctl("script 00AA 6A81"), Ctl("script 00AA 6A80 1"), Cmd("00AA000000", "6A80"),
          Cmd("00AA000000", "6A81")}},
        {"answers shorter than a status word",
         {Ctl("script 00AA 90"), Ctl("script 00BB -"), Cmd("00AA000000", "90"),
          Cmd("00BB000000", "")}},
        {"empty prefix matches everything",
         {Ctl("script - 6F00"), Cmd("0084000008", "6F00"), Cmd("", "6F00")}},
        {"6Cxx is a script like any other",
         {Ctl("script 00AA000080 6C10 1"), Cmd("00AA000080", "6C10"), Cmd("00AA000080", "6D00")}},
        {"clear drops every rule",
         {Ctl("script 00AA 9000"), Ctl("chain 0084"), Ctl("clear"), Cmd("00AA000000", "6D00"),
          Cmd("0084000008", AnyBytes(8) + "9000")}},
        {"rules survive a reset", {Ctl("script 00AA 9000"), Reset(), Cmd("00AA000000", "9000")}},
    };
    for (const Scenario& scenario : scenarios) RunScenario(scenario);
}

TEST(CardEmulatorChain, AnswersComeThroughGetResponse) {
    // A chained answer is held back and announced as 61 with the number of bytes waiting. Sixteen
    // bytes give 6110; fetching 8 leaves 6108, fetching 5 more leaves 6103, and the last 3 end
    // with 9000. A faulty GET RESPONSE keeps the data, while a reset or another command the card
    // answers itself drops it. A scripted command does not touch it. In the last row the prefix 00
    // covers GET RESPONSE too, which must still deliver, or the data could never be fetched.
    const Scenario scenarios[] = {
        {"all at once",
         {Ctl("chain 0084"), Cmd("0084000010", "6110"), Cmd("00C0000010", AnyBytes(16) + "9000"),
          Cmd("00C0000010", "6985")}},
        {"in pieces",
         {Ctl("chain 0084"), Cmd("0084000010", "6110"), Cmd("00C0000008", AnyBytes(8) + "6108"),
          Cmd("00C0000005", AnyBytes(5) + "6103"), Cmd("00C0000003", AnyBytes(3) + "9000")}},
        {"Le 00 takes the rest",
         {Ctl("chain 0084"), Cmd("00840000FF", "61FF"), Cmd("00C0000000", AnyBytes(255) + "9000")}},
        {"Le beyond the rest gives 6Cxx and keeps the data",
         {Ctl("chain 0084"), Cmd("0084000010", "6110"), Cmd("00C0000020", "6C10"),
          Cmd("00C0000010", AnyBytes(16) + "9000")}},
        {"wrong P1 P2 keeps the data",
         {Ctl("chain 0084"), Cmd("0084000010", "6110"), Cmd("00C0010010", "6A86"),
          Cmd("00C0000010", AnyBytes(16) + "9000")}},
        {"GET RESPONSE without Le",
         {Ctl("chain 0084"), Cmd("0084000010", "6110"), Cmd("00C00000", "6700"),
          Cmd("00C0000010", AnyBytes(16) + "9000")}},
        {"another command drops the data",
         {Ctl("chain 0084"), Cmd("0084000010", "6110"), Cmd("00AA000000", "6D00"),
          Cmd("00C0000010", "6985")}},
        {"a malformed command drops the data",
         {Ctl("chain 0084"), Cmd("0084000010", "6110"), Cmd("00", "6700"),
          Cmd("00C0000010", "6985")}},
        {"a scripted command leaves the data",
         {Ctl("chain 0084"), Ctl("script 00AA 9000"), Cmd("0084000010", "6110"),
          Cmd("00AA000000", "9000"), Cmd("00C0000010", AnyBytes(16) + "9000")}},
        {"a reset drops the data",
         {Ctl("chain 0084"), Cmd("0084000010", "6110"), Reset(), Cmd("00C0000010", "6985")}},
        {"a count limits the rule",
         {Ctl("chain 0084 1"), Cmd("0084000008", "6108"), Cmd("0084000008", AnyBytes(8) + "9000")}},
        {"answers without data are not chained",
         {Ctl("chain 00AA"), Cmd("00AA000000", "6D00"), Cmd("00C0000000", "6985")}},
        {"a chained GET RESPONSE is not chained again",
         {Ctl("chain 00"), Cmd("0084000008", "6108"), Cmd("00C0000008", AnyBytes(8) + "9000")}},
    };
    for (const Scenario& scenario : scenarios) RunScenario(scenario);
}

TEST(CardEmulatorHistory, ListsEveryCommandSinceTheLastClear) {
    // The history has one command per line in upper case, without a final line break, and shows an
    // empty command as "-". Control lines are not listed.
    const Scenario scenarios[] = {
        {"empty at first", {Ctl("history", "")}},
        {"every command, scripted and malformed ones too",
         {Ctl("script 00BB 9000"), Cmd("0084000008", AnyBytes(8) + "9000"),
          Cmd("00bb000000", "9000"), Cmd("00", "6700"), Cmd("", "6700"),
          Ctl("history", "0084000008\n00BB000000\n00\n-")}},
        {"history-clear starts afresh",
         {Cmd("00AA000000", "6D00"), Ctl("history-clear"), Cmd("00BB000000", "6D00"),
          Ctl("history", "00BB000000")}},
        {"a reset keeps it", {Cmd("00AA000000", "6D00"), Reset(), Ctl("history", "00AA000000")}},
    };
    for (const Scenario& scenario : scenarios) RunScenario(scenario);
}

TEST(CardEmulatorControl, RefusesMalformedLines) {
    // Keywords are case-sensitive, hex needs whole bytes, a count must be a positive number, and
    // surplus words are refused rather than ignored.
    const char* lines[] = {
        "",
        "   ",
        "bogus",
        "script",
        "script 00",
        "script 0G 9000",
        "script 00 900",
        "script 00 9000 0",
        "script 00 9000 -1",
        "script 00 9000 x",
        "script 00 9000 2 3",
        "chain",
        "chain 0",
        "chain 00 1 2",
        "clear now",
        "history x",
        "history-clear x",
        "info x",
        "SCRIPT 00 9000",
    };
    auto card = MakeCard(CardFamily::Generic);
    for (const char* line : lines) {
        std::string reply;
        EXPECT_FALSE(card->Control(line, &reply)) << line;
        // A refusal has to come with a text for the user, not just false.
        EXPECT_FALSE(reply.empty()) << line;
    }
    // None of them left a rule behind.
    EXPECT_EQ(Exchange(*card, "00AA000000"), "6D00");
}

TEST(CardEmulatorControl, InfoNamesFamilyAndAtr) {
    auto card = MakeCard(CardFamily::Cos600);
    std::string reply;
    ASSERT_TRUE(card->Control("info", &reply));
    // The family shows as its number alone, and the ATR as upper-case hex without spaces.
    EXPECT_EQ(reply, "family=600 atr=3B7E1100008680000310000001434F53312E30");
}

TEST(CardEmulator, LoadsAProfileFile) {
    std::string error;
    // The error text is streamed into the assertion, so a failed load says why.
    auto card = CardEmulator::Load(std::string(VESKA_TEST_PROFILE_DIR) + "/card400.ini", &error);
    ASSERT_NE(card, nullptr) << error;
    EXPECT_EQ(card->Profile().family, CardFamily::Cos400);
    // This ATR differs from the one in MakeCard, so it can only have come from the file.
    EXPECT_EQ(platform::ToHex(card->Atr()), "3B7E1100008680000410000002634304000104");
    // A failed load gives null, and the message has to contain the path so that the user can tell
    // which file was meant.
    EXPECT_EQ(CardEmulator::Load("/nonexistent.ini", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent.ini"), std::string::npos);
}

}  // namespace
}  // namespace emu
