// SPDX-License-Identifier: Apache-2.0
// A console reporter that also prints, for pairs of benchmarks, how the
// library's time compares with the direct way of doing the same work, and
// whether the ratio meets its goal. One goal per kind of comparison; the
// rows also go to the file $VESKA_BENCH_SUMMARY names (tab separated), from
// which scripts/benchmarks.sh prints one table for all programs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

struct Goal {
    double atMost;  // 0: the time is reported beside the others, with no goal
    const char* kind;
};

// A layer's own share: its time over the time of the layer below it doing the
// same work.
inline constexpr Goal kLayerShare{1.05, "layer over the one below"};
// Envelopes through the provider against the card access library's calls.
inline constexpr Goal kEnvelopesThroughProvider{1.10, "envelopes through the provider"};
// The library's primitives against OpenSSL doing the same work.
inline constexpr Goal kPrimitiveThroughput{1.11, "primitive, 0.9 of OpenSSL's throughput"};
inline constexpr Goal kVerificationRate{1.25, "verification, 0.8 of OpenSSL's rate"};
inline constexpr Goal kCipherThroughput{2.00, "cipher, half the raw cipher's throughput"};
// A time of its own, reported beside the ratios.
inline constexpr Goal kReportedBeside{0.0, "reported beside (time per iteration)"};

struct Comparison {
    std::string library;  // benchmark name of the library's way
    std::string direct;   // benchmark name of the direct way; empty with kReportedBeside
    Goal goal;
};

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    RatioReporter(std::string program, std::vector<Comparison> comparisons)
        : program_(std::move(program)), comparisons_(std::move(comparisons)) {}

    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

  private:
    std::string program_;
    std::vector<Comparison> comparisons_;
    std::map<std::string, double> timePerIteration_;  // real time in ns
};

// Runs the registered benchmarks with the reporter; returns the exit code.
int RunWithRatios(int argc, char** argv, std::vector<Comparison> comparisons);

}  // namespace benchsupport
