// SPDX-License-Identifier: Apache-2.0
// veska readers: every reader with the names the library gives it, and
// --watch following the cards.
#include <signal.h>

#include <algorithm>

#include "CliSupport.h"

namespace cli_test {
namespace {

using ReadersCommand = VeskaTest;

// JsonValue gives strings bare and other values as json.dumps prints them, so the expectations
// spell null, true and arrays as JSON text, with a blank after each comma.
TEST_F(ReadersCommand, ListsEveryReaderWithItsReaderTypesAndIndexes) {
    const RunResult json = RunVeska({"--json", "readers"});
    ASSERT_EQ(json.status, 0) << json.err;
    // The library's names as an array, null for a reader without a card.
    const std::pair<int, const char*> expected[] = {{0, "[\"200:1\"]"},
                                                    {1, "null"},
                                                    {2, "[\"200:2\", \"950:1\"]"},
                                                    {3, "[\"200:3\", \"900:1\"]"}};
    // The slot serves as the index into the "readers" array (slot 2 is read at "readers/2/name"),
    // so the tool must list the readers in the bench's slot order. Slot 1 is the one without a
    // card.
    for (const auto& [slot, names] : expected) {
        const std::string at = "readers/" + std::to_string(slot) + "/";
        EXPECT_EQ(JsonValue(json.out, at + "name"), Bench().ReaderName(slot));
        EXPECT_EQ(JsonValue(json.out, at + "reader"), names) << slot;
        EXPECT_EQ(JsonValue(json.out, at + "card"), slot == 1 ? "false" : "true");
    }
    // Numbers are compared as text: a JSON number 100 comes out of JsonValue as "100".
    EXPECT_EQ(JsonValue(json.out, "readers/0/reader_state"), "100");
    EXPECT_EQ(JsonValue(json.out, "readers/0/card_state"), "100");
    EXPECT_EQ(JsonValue(json.out, "readers/0/card_state_text"), "a usable card");
    EXPECT_EQ(JsonValue(json.out, "probe_reader_type"), "200");
    EXPECT_EQ(JsonValue(json.out, "probe_atr"), JsonValue(json.out, "readers/0/atr"));

    const RunResult text = RunVeska({"readers"});
    // Both sides are names joined by blanks in order of appearance, so the two output forms must
    // agree on the top-level fields and on their order.
    EXPECT_EQ(JsonFieldNames(json.out), TextFieldNames(text.out));
    EXPECT_NE(text.out.find("  - name: " + Bench().ReaderName(1) + "\n    card: false\n"),
              std::string::npos)
        << text.out;
}

// NextLine hands out lines in the order written, so the opening line of each slot has to be taken
// before the first card is moved; otherwise the check for "removed" would meet a "present" line.
TEST_F(ReadersCommand, WatchFollowsRemovalAndInsertionUntilInterrupted) {
    RunningVeska watch({"--json", "readers", "--watch"});
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) {
        const std::optional<std::string> line = watch.NextLine();
        ASSERT_TRUE(line);
        EXPECT_EQ(JsonValue(*line, "name"), Bench().ReaderName(slot));
        EXPECT_EQ(JsonValue(*line, "event"), slot == 1 ? "empty" : "present");
    }
    ASSERT_TRUE(Bench().Remove(0));
    const std::optional<std::string> removed = watch.NextLine();
    ASSERT_TRUE(removed);
    EXPECT_EQ(JsonValue(*removed, "event"), "removed");
    EXPECT_EQ(JsonValue(*removed, "name"), Bench().ReaderName(0));
    ASSERT_TRUE(Bench().Reinsert(0));
    const std::optional<std::string> inserted = watch.NextLine();
    ASSERT_TRUE(inserted);
    EXPECT_EQ(JsonValue(*inserted, "event"), "inserted");
    // Two hex digits are the first byte of the ATR; the rest is left open.
    EXPECT_EQ(JsonValue(*inserted, "atr")->substr(0, 2), "3b");
    // Stop gives -1 for a process that a signal ended, so 0 demands that the tool handles SIGINT
    // and exits by itself.
    EXPECT_EQ(watch.Stop(SIGINT), 0);
}

// Without --json: one line per event, the event, the reader and the ATR
// apart by tabs.
TEST_F(ReadersCommand, WatchWritesOneLinePerEvent) {
    RunningVeska watch({"readers", "--watch"});
    const std::optional<std::string> first = watch.NextLine();
    ASSERT_TRUE(first);
    // A "present" line ends in a tab and the ATR; cutting at the last tab leaves event and name.
    // The "empty" and "removed" lines below are compared whole, as they carry no ATR field.
    EXPECT_EQ(first->substr(0, first->rfind('\t')), "present\t" + Bench().ReaderName(0));
    const std::optional<std::string> second = watch.NextLine();
    EXPECT_EQ(second, "empty\t" + Bench().ReaderName(1));
    // Takes the opening lines of slots 2 and 3, so that the next line read is the one for the
    // removal.
    ASSERT_TRUE(watch.NextLine() && watch.NextLine());
    ASSERT_TRUE(Bench().Remove(2));
    EXPECT_EQ(watch.NextLine(), "removed\t" + Bench().ReaderName(2));
    EXPECT_EQ(watch.Stop(SIGTERM), 0);
}

// When the service goes away its readers are pulled out; when it is back
// they are plugged in again, and those that come with a card report it.
TEST_F(ReadersCommand, WatchReportsReadersThatGoAndComeWithTheirCards) {
    RunningVeska watch({"--json", "readers", "--watch"});
    for (int slot = 0; slot < testbench::Bench::kSlots; ++slot) ASSERT_TRUE(watch.NextLine());
    // Gives "event name" for the next line, or "(nothing)" when none came, so the loops below can
    // collect a fixed number of entries and leave the judging to the searches.
    const auto nextEvent = [&watch] {
        const std::optional<std::string> line = watch.NextLine();
        return line ? JsonValue(*line, "event").value_or("?") + " " +
                          JsonValue(*line, "name").value_or("?")
                    : std::string("(nothing)");
    };
    Bench().StopService();
    const std::string first = Bench().ReaderName(0), empty = Bench().ReaderName(1);
    std::vector<std::string> gone;
    for (int i = 0; i < 7; ++i) gone.push_back(nextEvent());  // 4 readers, 3 with cards
    // The searches accept any order among the readers. Slot 1 had no card, so it may report
    // "reader-removed" but not "removed".
    EXPECT_NE(std::find(gone.begin(), gone.end(), "removed " + first), gone.end());
    EXPECT_NE(std::find(gone.begin(), gone.end(), "reader-removed " + empty), gone.end());
    EXPECT_EQ(std::find(gone.begin(), gone.end(), "removed " + empty), gone.end());

    std::string error;
    ASSERT_TRUE(Bench().RestartService(&error)) << error;
    std::vector<std::string> back;
    // Again 4 readers and 3 cards: four "reader-added" and three "inserted" make 7.
    for (int i = 0; i < 7; ++i) back.push_back(nextEvent());
    const auto added = std::find(back.begin(), back.end(), "reader-added " + first);
    ASSERT_NE(added, back.end()) << testing::PrintToString(back);
    // The search starts at the "reader-added" entry, so an insertion reported before its reader
    // was added does not count.
    EXPECT_NE(std::find(added, back.end(), "inserted " + first), back.end());
    EXPECT_NE(std::find(back.begin(), back.end(), "reader-added " + empty), back.end());
    EXPECT_EQ(std::find(back.begin(), back.end(), "inserted " + empty), back.end());
    EXPECT_EQ(watch.Stop(SIGINT), 0);
}

}  // namespace
}  // namespace cli_test
