// SPDX-License-Identifier: Apache-2.0
// The events readers --watch reports between two looks at the readers,
// including those the bench cannot stage at will (a reader that appears with
// its card already in, a card changed for another between two looks).
#include <gtest/gtest.h>

#include "PcscReaders.h"

namespace veska_cli {
// How GoogleTest shows an event in a failure message.
void PrintTo(const ReaderEvent& event, std::ostream* out) {
    *out << event.event << " " << event.reader << " " << event.atr;
}
}  // namespace veska_cli

namespace {

using veska_cli::ReaderChanges;
using veska_cli::ReaderEvent;
using veska_cli::ReaderViews;

TEST(ReaderChanges, ReportsEveryChangeOfReadersAndCards) {
    const ReaderViews none, emptyA = {{"A", false, ""}}, cardA = {{"A", true, "3b01"}},
                            otherCardA = {{"A", true, "3b02"}},
                            cardAemptyB = {{"A", true, "3b01"}, {"B", false, ""}};
    struct Case {
        const char* what;
        const ReaderViews* before;
        ReaderViews now;
        std::vector<ReaderEvent> events;
    };
    const Case cases[] = {
        {"the start", nullptr, cardAemptyB, {{"present", "A", "3b01"}, {"empty", "B", ""}}},
        {"nothing changed", &cardAemptyB, cardAemptyB, {}},
        {"a card inserted", &emptyA, cardA, {{"inserted", "A", "3b01"}}},
        {"a card removed", &cardA, emptyA, {{"removed", "A", ""}}},
        {"a card changed", &cardA, otherCardA, {{"removed", "A", ""}, {"inserted", "A", "3b02"}}},
        {"an empty reader added", &cardA, cardAemptyB, {{"reader-added", "B", ""}}},
        {"a reader added with its card",
         &none,
         cardA,
         {{"reader-added", "A", ""}, {"inserted", "A", "3b01"}}},
        {"an empty reader removed", &cardAemptyB, cardA, {{"reader-removed", "B", ""}}},
        {"a reader removed with its card",
         &cardAemptyB,
         {{"B", false, ""}},
         {{"removed", "A", ""}, {"reader-removed", "A", ""}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReaderChanges(c.before, c.now), c.events) << c.what;
    }
}

}  // namespace
