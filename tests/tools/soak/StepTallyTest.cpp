// SPDX-License-Identifier: Apache-2.0
// What the soak counts as a failed step.
#include <gtest/gtest.h>

#include "StepTally.h"

namespace {

// Feeds step results to a tally and checks which it calls unexpected: a non-zero result while the
// card is in and the service is up. A failure with either missing is expected, yet its code is
// still counted.
TEST(SoakSteps, AFailureCountsOnlyWithTheCardInAndTheServiceUp) {
    struct Case {
        int result;
        bool cardIn;
        bool serviceUp;
        bool unexpected;
    };
    const Case cases[] = {
        {0, true, true, false},      {50100, true, true, true},    {50100, false, true, false},
        {51020, true, false, false}, {51020, false, false, false}, {0, false, false, false},
    };
    for (const Case& step : cases) {
        soak::StepTally tally;
        EXPECT_EQ(tally.Record(step.result, step.cardIn, step.serviceUp), step.unexpected)
            << step.result << " card in " << step.cardIn << " service up " << step.serviceUp;
        EXPECT_EQ(tally.unexpectedFailures(), step.unexpected ? 1 : 0);
        EXPECT_EQ(tally.codes().size(), step.result == 0 ? 0u : 1u);
    }
}

TEST(SoakSteps, EveryFailureCodeIsCounted) {
    soak::StepTally tally;
    tally.Record(50100, false, true);
    tally.Record(50100, true, true);
    tally.Record(51020, true, false);
    tally.Record(0, true, true);
    // 50100 arrives twice, once with the card out and once with it in, so its count is 2 while
    // only the second is unexpected. The 0 leaves no entry.
    EXPECT_EQ(tally.codes(), (std::map<int, int>{{50100, 2}, {51020, 1}}));
    EXPECT_EQ(tally.unexpectedFailures(), 1);
}

}  // namespace
