// SPDX-License-Identifier: Apache-2.0
// The soak's judgement of growth over a series of samples.
#include <gtest/gtest.h>

#include <vector>

#include "GrowthJudge.h"

namespace {

using soak::FiguresSample;
using soak::GrowthLimits;
using soak::JudgeGrowth;

constexpr std::size_t kHeapAtStart = 280000;
constexpr long kResidentAtStart = 8600;

// `cycles` cycles sampled every `every`, heap and resident memory from the
// given functions of the cycle, 6 descriptors and 2 threads throughout.
template <class Heap, class Resident>
std::vector<FiguresSample> Series(int cycles, int every, Heap heap, Resident resident) {
    std::vector<FiguresSample> samples;
    for (int cycle = 0; cycle <= cycles; cycle += every) {
        FiguresSample sample;
        sample.cycle = cycle;
        sample.figures.heapInUse = heap(cycle);
        sample.figures.residentKib = resident(cycle);
        sample.figures.openFds = 6;
        sample.figures.threads = 2;
        samples.push_back(sample);
    }
    return samples;
}

long FlatResident(int) { return kResidentAtStart; }
// Resident memory as the allocator moves it: whole pages up and down.
long PagedResident(int cycle) { return kResidentAtStart + (cycle % 30 < 15 ? 0 : 64); }

TEST(SoakGrowth, SlopeIsTheLeastSquaresLine) {
    EXPECT_DOUBLE_EQ(soak::SlopePerCycle({0, 10, 20, 30}, {100, 120, 140, 160}), 2.0);
    // Points off the line: 0, 10, 20 against 0, 30, 20 gives 1 per cycle.
    EXPECT_DOUBLE_EQ(soak::SlopePerCycle({0, 10, 20}, {0, 30, 20}), 1.0);
    EXPECT_DOUBLE_EQ(soak::SlopePerCycle({5}, {100}), 0.0);
    EXPECT_DOUBLE_EQ(soak::SlopePerCycle({}, {}), 0.0);
}

struct GrowthCase {
    const char* what;
    std::vector<FiguresSample> samples;
    bool grows;
};

TEST(SoakGrowth, SmallLeaksPerCycleFailOneTimeCostsAndNoiseDoNot) {
    const GrowthCase cases[] = {
        {"nothing kept",
         Series(
             200, 10, [](int) { return kHeapAtStart; }, FlatResident),
         false},
        // 1 KiB per cycle is 200 KiB over the short run: within the old
        // allowance of 256 KiB between start and end, yet a leak.
        {"1 KiB leaked per cycle, 200 cycles",
         Series(
             200, 10, [](int c) { return kHeapAtStart + 1024 * c; }, FlatResident),
         true},
        {"1.3 KiB leaked per cycle, 200 cycles",
         Series(
             200, 10, [](int c) { return kHeapAtStart + 1331 * c; }, PagedResident),
         true},
        {"1 KiB leaked every tenth cycle, 10,000 cycles",
         Series(
             10000, 500, [](int c) { return kHeapAtStart + 1024 * (c / 10); }, FlatResident),
         true},
        // What the PC/SC client keeps once after a service restart.
        {"544 bytes once in the middle",
         Series(
             200, 10, [](int c) { return kHeapAtStart + (c >= 100 ? 544 : 0); }, FlatResident),
         false},
        {"heap up and down by 4 KiB",
         Series(
             200, 10, [](int c) { return kHeapAtStart + (c % 20 == 0 ? 4096 : 0); }, PagedResident),
         false},
        {"resident memory 4 KiB more per cycle",
         Series(
             200, 10, [](int) { return kHeapAtStart; },
             [](int c) { return kResidentAtStart + 4L * c; }),
         true},
    };
    for (const GrowthCase& growth : cases) {
        const soak::GrowthVerdict verdict = JudgeGrowth(growth.samples, GrowthLimits{});
        EXPECT_EQ(verdict.grows, growth.grows) << growth.what << ": " << soak::Describe(verdict);
    }
}

TEST(SoakGrowth, ADescriptorOrThreadMoreAtTheEndGrows) {
    auto samples = Series(
        200, 10, [](int) { return kHeapAtStart; }, FlatResident);
    auto moreFds = samples;
    moreFds.back().figures.openFds += 1;
    auto moreThreads = samples;
    moreThreads.back().figures.threads += 1;
    GrowthLimits memoryNotCounted;
    memoryNotCounted.memoryCounts = false;
    EXPECT_FALSE(JudgeGrowth(samples, GrowthLimits{}).grows);
    EXPECT_TRUE(JudgeGrowth(moreFds, GrowthLimits{}).grows);
    EXPECT_TRUE(JudgeGrowth(moreThreads, memoryNotCounted).grows);
}

TEST(SoakGrowth, WithoutMemoryFiguresOnlyDescriptorsAndThreadsCount) {
    const auto leaking = Series(
        200, 10, [](int c) { return kHeapAtStart + 1024 * c; }, FlatResident);
    GrowthLimits memoryNotCounted;
    memoryNotCounted.memoryCounts = false;
    const soak::GrowthVerdict verdict = JudgeGrowth(leaking, memoryNotCounted);
    EXPECT_FALSE(verdict.grows);
    EXPECT_NEAR(verdict.heapBytesPerCycle, 1024.0, 1e-6);
}

}  // namespace
