/*
 * Prints the usual console report and then a table of time ratios. The framework hands results to
 * ReportRuns, which stores a time under the benchmark's name, and calls Finalize at the end, which
 * divides the stored times pair by pair. RunWithRatios connects the reporter to a run.
 */
#include "RatioReporter.h"

#include <cstdio>

namespace benchsupport {

void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs) {
        // A run without iterations has no time to store.
        if (run.iterations > 0) {
            timePerIteration_[run.benchmark_name()] =
                run.GetAdjustedRealTime() * benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    std::printf("\n%-44s %-44s %12s  %s\n", "library", "direct", "lib/direct", "goal");
    for (const Comparison& c : comparisons_) {
        const auto library = timePerIteration_.find(c.library);
        const auto direct = timePerIteration_.find(c.direct);
        // A pair with a side that was filtered out or failed gets no row.
        if (library == timePerIteration_.end() || direct == timePerIteration_.end()) continue;
        std::printf("%-44s %-44s %12.3f  %s\n", c.library.c_str(), c.direct.c_str(),
                    library->second / direct->second, c.goal.c_str());
    }
}

int RunWithRatios(int argc, char** argv, std::vector<Comparison> comparisons) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

}  // namespace benchsupport
