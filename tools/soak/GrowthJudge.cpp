// SPDX-License-Identifier: Apache-2.0
#include "GrowthJudge.h"

#include <algorithm>
#include <cstdio>
#include <functional>

namespace soak {
namespace {

double Slope(const std::vector<FiguresSample>& samples,
             const std::function<double(const ProcessFigures&)>& figure) {
    std::vector<int> cycles;
    std::vector<double> values;
    for (const FiguresSample& sample : samples) {
        cycles.push_back(sample.cycle);
        values.push_back(figure(sample.figures));
    }
    return SlopePerCycle(cycles, values);
}

}  // namespace

double SlopePerCycle(const std::vector<int>& cycles, const std::vector<double>& values) {
    // Lists of unequal length are compared only as far as both reach.
    const std::size_t count = std::min(cycles.size(), values.size());
    if (count < 2) return 0;
    double meanCycle = 0;
    double meanValue = 0;
    for (std::size_t i = 0; i < count; ++i) {
        meanCycle += cycles[i];
        meanValue += values[i];
    }
    meanCycle /= static_cast<double>(count);
    meanValue /= static_cast<double>(count);
    double covariance = 0;
    double spread = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Cycles 0, 10, 20 with values 100, 740, 1380 have means 10 and 740; covariance is 6400 +
        // 0 + 6400 = 12800, spread 200, and the slope 64.
        const double offset = cycles[i] - meanCycle;
        covariance += offset * (values[i] - meanValue);
        spread += offset * offset;
    }
    // The spread is zero when all samples carry the same cycle number, which would otherwise
    // divide by zero.
    return spread > 0 ? covariance / spread : 0;
}

GrowthVerdict JudgeGrowth(const std::vector<FiguresSample>& samples, const GrowthLimits& limits) {
    GrowthVerdict verdict;
    // front() and back() below need at least one sample; with none, the default verdict says no
    // growth.
    if (samples.empty()) return verdict;
    verdict.heapBytesPerCycle =
        Slope(samples, [](const ProcessFigures& f) { return static_cast<double>(f.heapInUse); });
    verdict.residentKibPerCycle =
        Slope(samples, [](const ProcessFigures& f) { return static_cast<double>(f.residentKib); });
    const ProcessFigures& first = samples.front().figures;
    const ProcessFigures& last = samples.back().figures;
    verdict.moreFds = last.openFds - first.openFds;
    verdict.moreThreads = last.threads - first.threads;
    const bool memoryGrows = verdict.heapBytesPerCycle > limits.heapBytesPerCycle ||
                             verdict.residentKibPerCycle > limits.residentKibPerCycle;
    // A single extra descriptor or thread is enough, while memory must exceed its limit: a slope
    // of exactly 64 passes the default. The slopes are filled in even when memoryCounts is false,
    // so they can still be printed.
    verdict.grows =
        verdict.moreFds > 0 || verdict.moreThreads > 0 || (limits.memoryCounts && memoryGrows);
    return verdict;
}

std::string Describe(const GrowthVerdict& verdict) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "heap %+.1f bytes per cycle, resident %+.3f KiB per cycle, open fds %+d, "
                  "threads %+d",
                  verdict.heapBytesPerCycle, verdict.residentKibPerCycle, verdict.moreFds,
                  verdict.moreThreads);
    return text;
}

}  // namespace soak
