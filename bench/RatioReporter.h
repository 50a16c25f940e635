// A console reporter that also prints, for pairs of benchmarks, how the
// library's time compares with the direct way of doing the same work.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

struct Comparison {
    std::string library;  // benchmark name of the library's way
    std::string direct;   // benchmark name of the direct way
    std::string goal;     // what the ratio should meet, for the reader
};

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    explicit RatioReporter(std::vector<Comparison> comparisons)
        : comparisons_(std::move(comparisons)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    std::vector<Comparison> comparisons_;
    std::map<std::string, double> timePerIteration_;  // real time in ns
};

// Runs the registered benchmarks with the reporter; returns the exit code.
int RunWithRatios(int argc, char** argv, std::vector<Comparison> comparisons);

}  // namespace benchsupport
