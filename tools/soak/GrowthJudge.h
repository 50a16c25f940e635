// SPDX-License-Identifier: Apache-2.0
// Whether a long run grows: the figures are sampled every so many cycles, and
// memory counts by how much it grows per cycle (the least-squares slope over
// the samples), not by the difference between the first and the last sample,
// so that a small leak per cycle shows however long the run and a one-time
// cost (a cache filled once, a service restart) does not.
#pragma once

#include <string>
#include <vector>

#include "ProcessFigures.h"

namespace soak {

// The process's figures after `cycle` cycles of the measured part.
struct FiguresSample {
    int cycle = 0;
    ProcessFigures figures;
};

struct GrowthLimits {
    double heapBytesPerCycle = 64;
    double residentKibPerCycle = 2;
    // False where the C library's heap figures do not see the allocator
    // (a sanitizer build): then only descriptors and threads count.
    bool memoryCounts = true;
};

struct GrowthVerdict {
    double heapBytesPerCycle = 0;
    double residentKibPerCycle = 0;
    int moreFds = 0;  // last sample against the first
    int moreThreads = 0;
    bool grows = false;
};

// The least-squares slope of value over cycle; 0 for fewer than two cycles.
double SlopePerCycle(const std::vector<int>& cycles, const std::vector<double>& values);

GrowthVerdict JudgeGrowth(const std::vector<FiguresSample>& samples, const GrowthLimits& limits);
std::string Describe(const GrowthVerdict& verdict);

}  // namespace soak
