// SPDX-License-Identifier: Apache-2.0
#include "RatioReporter.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace benchsupport {
namespace {

// Collects the time of each finished benchmark and, at the end, prints how the paired ones compare
// with their goals. ReportRuns fills a map from run name to nanoseconds, and Finalize turns each
// Comparison into a Row through RowOf, prints it and passes it to AddToSummary. RunWithRatios ties
// this to Google Benchmark, which calls ReportRuns as results arrive and Finalize after the last.
struct Row {
    std::string figure;  // the ratio, or the time of a row reported beside
    std::string goal;
    std::string verdict;
};

std::string Formatted(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::optional<double> TimeOf(const std::map<std::string, double>& times, const std::string& name) {
    const auto found = times.find(name);
    if (found == times.end()) return std::nullopt;
    return found->second;
}

// Gives no row when a needed time is absent, for example because a filter left that benchmark out.
std::optional<Row> RowOf(const Comparison& c, const std::map<std::string, double>& times) {
    const std::optional<double> library = TimeOf(times, c.library);
    if (!library) return std::nullopt;
    // A goal of 0 marks a row without a ratio, so this comes before the lookup of direct. 1320000
    // ns prints as "1.320 ms".
    if (c.goal.atMost == 0.0) return Row{Formatted("%.3f ms", *library / 1e6), "-", "-"};
    const std::optional<double> direct = TimeOf(times, c.direct);
    if (!direct) return std::nullopt;
    // The verdict uses the unrounded ratio: with a goal of 1.10, a ratio of 1.1004 prints as
    // "1.100" and is still "NOT MET".
    const double ratio = *library / *direct;
    return Row{Formatted("%.3f", ratio), Formatted("at most %.2f", c.goal.atMost),
               ratio <= c.goal.atMost ? "met" : "NOT MET"};
}

// Appends the row to the summary file the environment names, if any.
void AddToSummary(const std::string& program, const Comparison& c, const Row& row) {
    const char* path = std::getenv("VESKA_BENCH_SUMMARY");
    if (path == nullptr || *path == '\0') return;
    // Append mode lets several programs add their rows to one file.
    std::FILE* file = std::fopen(path, "a");
    if (file == nullptr) return;
    std::fprintf(file, "%s\t%s\t%s\t%s\t%s\t%s\t%s\n", program.c_str(), c.library.c_str(),
                 c.direct.empty() ? "-" : c.direct.c_str(), row.figure.c_str(), row.goal.c_str(),
                 c.goal.kind, row.verdict.c_str());
    std::fclose(file);
}

}  // namespace

// Times are stored in nanoseconds: 1.5 in a run reported in milliseconds becomes 1.5 / 1e3 * 1e9 =
// 1500000.
void RatioReporter::ReportRuns(const std::vector<Run>& runs) {
    // With repetitions, the median stands for the benchmark.
    for (const Run& run : runs) {
        // The run name carries no "_median" suffix, so the median replaces the single repetitions
        // stored under the same key.
        const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        if (run.iterations <= 0 || (run.run_type != Run::RT_Iteration && !median)) continue;
        // The adjusted time is in the run's unit; the multiplier is that unit's
        // count per second.
        timePerIteration_[run.run_name.str()] =
            run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e9;
    }
    ConsoleReporter::ReportRuns(runs);
}

void RatioReporter::Finalize() {
    ConsoleReporter::Finalize();
    // The column widths must match those of the rows printed below.
    std::printf("\n%-44s %-44s %12s  %-13s %s\n", "library", "direct", "lib/direct", "goal",
                "verdict");
    for (const Comparison& c : comparisons_) {
        const std::optional<Row> row = RowOf(c, timePerIteration_);
        if (!row) continue;
        std::printf("%-44s %-44s %12s  %-13s %s\n", c.library.c_str(),
                    c.direct.empty() ? "-" : c.direct.c_str(), row->figure.c_str(),
                    row->goal.c_str(), row->verdict.c_str());
        AddToSummary(program_, c, *row);
    }
}

int RunWithRatios(int argc, char** argv, std::vector<Comparison> comparisons) {
    const std::string program = std::filesystem::path(argv[0]).filename().string();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so anything left over is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(program, std::move(comparisons));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // A missed goal shows in the verdict column only and does not change the exit code.
    return 0;
}

}  // namespace benchsupport
