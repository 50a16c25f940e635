// SPDX-License-Identifier: Apache-2.0
// The soak and fault run: cycles of open, PIN, sign, verify and close on an
// emulated card behind the test bench's private pcscd, through the card
// access library, the provider, the adapter and the secure module in turn
// (CycleSteps.h), with the process's memory, file descriptors and threads
// printed at the start and the end.
//
//   veska-soak [--cycles N] [--faults] [--check] [--seed S] [--bound SECONDS]
//              [--adapter-calls M]
//
// --faults takes the card out and puts it back at random points and stops and
// restarts pcscd once; every call must come back within the bound (else the
// watchdog aborts the program), every failure must be a code, and the first
// open after the card is back must succeed. --check makes growth beyond noise
// a failure (exit status 1). The adapter part prints how much heap the TKVC
// exports keep per call for a long-running caller.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "AdapterGrowth.h"
#include "CycleSteps.h"
#include "DemoFixtures.h"
#include "GrowthJudge.h"
#include "ProcessFigures.h"
#include "StepTally.h"
#include "Watchdog.h"
#include "testbench/Bench.h"
#include "veska_version.h"

namespace {

constexpr int kWarmUpCycles = 20;
// The measured cycles are sampled about this many times (at least every
// cycle); growth is the slope over the samples (GrowthJudge.h).
constexpr int kSamples = 20;
// A bench step (take the card out, put it back, restart pcscd) waits for
// pcscd to show the change; the bench gives each wait 10 s, a restart a few.
constexpr std::chrono::seconds kBenchStepBound(60);

struct Options {
    int cycles = 10000;
    bool faults = false;
    bool check = false;
    unsigned long long seed = std::random_device{}();
    int boundSeconds = 30;
    int adapterCalls = 1000;
};

constexpr int kExitUsage = 2;

void AddOptions(CLI::App& app, Options& options) {
    app.add_option("--cycles", options.cycles, "card cycles after the warm-up")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_flag("--faults", options.faults,
                 "take the card out and put it back at random points, restart pcscd once");
    app.add_flag("--check", options.check, "growth beyond noise fails the run (exit status 1)");
    app.add_option("--seed", options.seed, "seed of the faults' random points (default: random)");
    app.add_option("--bound", options.boundSeconds, "seconds any one call may take")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    app.add_option("--adapter-calls", options.adapterCalls,
                   "calls of the TKVC exports whose heap growth is measured")
        ->check(CLI::NonNegativeNumber)
        ->capture_default_str();
}

// Nothing when the run goes ahead; else the exit status (--help, or a
// command line it refuses).
std::optional<int> ReadOptions(int argc, char** argv, Options* options) {
    CLI::App app{
        "Cycles of open, PIN, sign, verify and close on an emulated card behind the test "
        "bench's private pcscd, through the card access library, the provider, the adapter "
        "and the secure module, with the process's memory, file descriptors and threads "
        "printed at the start and the end (docs/soak.md)."};
    app.name("veska-soak");
    app.set_version_flag("--version", "veska-soak " VESKA_VERSION_FULL);
    AddOptions(app, *options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    return std::nullopt;
}

// The steps of a cycle, over all its libraries.
int StepsPerCycle() {
    int steps = 0;
    for (const soak::LibraryPart& part : soak::CycleParts()) {
        steps += static_cast<int>(part.steps.size());
    }
    return steps;
}

class SoakRun {
  public:
    SoakRun(const Options& options, testbench::Bench& bench)
        : options_(options),
          bench_(bench),
          random_(options.seed),
          watchdog_(std::chrono::seconds(options.boundSeconds)) {}

    bool Prepare() { return soak::PrepareCycleData(&data_); }
    void RunCycles(int count, bool withFaults);
    // Brings back what a fault took away and runs one cycle without faults.
    void Settle();
    int failures() const { return tally_.unexpectedFailures(); }
    int cardBackOpenFailures() const { return cardBackOpenFailures_; }
    // With faults: the card was taken out and pcscd restarted at least once.
    bool MadeEveryFault() const { return removals_ > 0 && serviceRestarted_; }
    bool benchFailed() const { return benchFailed_; }
    void PrintCodes() const;

  private:
    int Call(const soak::CycleStep& step);
    void RunCycle(bool withFaults);
    void RunPart(const soak::LibraryPart& part, bool withFaults);
    void CheckOpenAfterCardBack(const soak::CycleStep& step, int result);
    bool Chance(int oneIn) { return std::uniform_int_distribution<int>(1, oneIn)(random_) == 1; }
    void MaybeStrike(const soak::CycleStep& step);
    void Record(const char* what, int result);
    void BringCardBack();
    void BenchStep(const char* what, bool (testbench::Bench::*step)(int, std::string*));
    void RestartService();
    void StopService();
    bool StrikeIsDue(const soak::CycleStep& step, int atCycle) const;

    const Options& options_;
    testbench::Bench& bench_;
    std::mt19937_64 random_;
    soak::Watchdog watchdog_;
    soak::CycleData data_;
    const int stepsPerCycle_ = StepsPerCycle();
    bool cardOut_ = false;
    bool serviceDown_ = false;
    bool serviceRestarted_ = false;
    bool expectOpen_ = false;  // the card came back: the next open must succeed
    soak::StepTally tally_;
    int cardBackOpenFailures_ = 0;
    int cardBackOpens_ = 0;
    int removals_ = 0;
    int cycle_ = 0;  // cycles run with faults
    bool benchFailed_ = false;
};

int SoakRun::Call(const soak::CycleStep& step) {
    const int result = watchdog_.Guard(step.what, [&] { return step.call(data_); });
    Record(step.what, result);
    return result;
}

void SoakRun::Record(const char* what, int result) {
    if (tally_.Record(result, !cardOut_, !serviceDown_)) {
        std::fprintf(stderr, "%s failed with the card in and pcscd up: %d\n", what, result);
    }
}

// A step of the bench on the card's slot, under the watchdog: the bench
// waits on pcscd, and a wait that never ends must end the run with a message.
// A step that fails ends the run (what follows would measure nothing) and
// fails it.
void SoakRun::BenchStep(const char* what, bool (testbench::Bench::*step)(int, std::string*)) {
    std::string error;
    const int failed =
        watchdog_.Guard(what, kBenchStepBound, [&] { return (bench_.*step)(0, &error) ? 0 : 1; });
    if (failed == 0) return;
    std::fprintf(stderr, "%s: %s\n", what, error.c_str());
    benchFailed_ = true;
}

void SoakRun::RestartService() {
    std::string error;
    const int failed = watchdog_.Guard("bench: restart pcscd", kBenchStepBound,
                                       [&] { return bench_.RestartService(&error) ? 0 : 1; });
    if (failed == 0) return;
    std::fprintf(stderr, "bench: restart pcscd: %s\n", error.c_str());
    benchFailed_ = true;
}

void SoakRun::StopService() {
    watchdog_.Guard("bench: stop pcscd", kBenchStepBound, [&] {
        bench_.StopService();
        return 0;
    });
}

void SoakRun::BringCardBack() {
    if (serviceDown_) {
        RestartService();
        serviceDown_ = false;
        serviceRestarted_ = true;
    }
    if (cardOut_) {
        BenchStep("bench: put the card back", &testbench::Bench::Reinsert);
        cardOut_ = false;
    }
    expectOpen_ = true;
}

// A fault the run must make at least once: due before the signature from the
// given cycle on.
bool SoakRun::StrikeIsDue(const soak::CycleStep& step, int atCycle) const {
    return step.role == soak::StepRole::kSign && cycle_ >= atCycle;
}

// Before a step: now and then take the card out (about one cycle in six),
// and once in the run stop the service (about one cycle in 40 until it
// happened); what was taken away comes back at the start of a later cycle.
// Chance alone may miss either, so the first removal is made a third into
// the run and the service stop two thirds into it if they have not happened.
void SoakRun::MaybeStrike(const soak::CycleStep& step) {
    if (cardOut_ || serviceDown_) return;
    const bool stopDue = StrikeIsDue(step, 2 * options_.cycles / 3);
    const bool removalDue = removals_ == 0 && StrikeIsDue(step, options_.cycles / 3);
    if (!serviceRestarted_ && (stopDue || Chance(40 * stepsPerCycle_))) {
        std::printf("fault: pcscd stopped before %s in cycle %d\n", step.what, cycle_);
        StopService();
        serviceDown_ = true;
    } else if (removalDue || Chance(6 * stepsPerCycle_)) {
        BenchStep("bench: take the card out", &testbench::Bench::Remove);
        cardOut_ = true;
        ++removals_;
    }
}

// The first open after the card (or the service) came back must succeed,
// whichever library makes it.
void SoakRun::CheckOpenAfterCardBack(const soak::CycleStep& step, int result) {
    if (step.role != soak::StepRole::kOpen || !expectOpen_ || cardOut_ || serviceDown_) return;
    expectOpen_ = false;
    ++cardBackOpens_;
    if (result == 0) return;
    ++cardBackOpenFailures_;
    std::fprintf(stderr, "%s after the card came back failed: %d\n", step.what, result);
}

void SoakRun::RunPart(const soak::LibraryPart& part, bool withFaults) {
    for (const soak::CycleStep& step : part.steps) {
        if (withFaults) MaybeStrike(step);
        const int result = Call(step);
        CheckOpenAfterCardBack(step, result);
        // A failed open leaves nothing to close; the other steps run on.
        if (step.role == soak::StepRole::kOpen && result != 0) return;
    }
}

void SoakRun::RunCycle(bool withFaults) {
    if (withFaults && (cardOut_ || serviceDown_) && Chance(3)) BringCardBack();
    for (const soak::LibraryPart& part : soak::CycleParts()) RunPart(part, withFaults);
}

void SoakRun::RunCycles(int count, bool withFaults) {
    for (int i = 0; i < count && !benchFailed_; ++i) {
        RunCycle(withFaults);
        if (withFaults) ++cycle_;
    }
}

void SoakRun::Settle() {
    if (benchFailed_ || (!cardOut_ && !serviceDown_)) return;
    BringCardBack();
    RunCycle(false);
}

void SoakRun::PrintCodes() const {
    std::printf(
        "faults: card taken out %d times, pcscd restarted %d times; %d opens after the "
        "card came back, %d of them failed\n",
        removals_, serviceRestarted_ ? 1 : 0, cardBackOpens_, cardBackOpenFailures_);
    std::printf("failure codes seen:%s\n", tally_.codes().empty() ? " none" : "");
    for (const auto& [code, count] : tally_.codes()) std::printf("  %d: %d times\n", code, count);
    std::printf("%d failures with the card in and pcscd up\n", tally_.unexpectedFailures());
}

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer's allocator holds freed blocks back (its quarantine), and
// C library heap figures do not see it: memory is its leak checker's job.
constexpr bool kMemoryFiguresMeanSomething = false;
#else
constexpr bool kMemoryFiguresMeanSomething = true;
#endif

soak::FiguresSample Sample(int cycle) { return {cycle, soak::MeasureProcess()}; }

// The measured cycles in about kSamples parts, the figures sampled after each;
// the last sample is taken once the run has settled.
std::vector<soak::FiguresSample> RunSampled(SoakRun& run, const Options& options) {
    std::vector<soak::FiguresSample> samples{Sample(0)};
    std::printf("start: %s\n", soak::Describe(samples.front().figures).c_str());
    const int every = std::max(1, options.cycles / kSamples);
    for (int done = 0; done < options.cycles;) {
        const int part = std::min(every, options.cycles - done);
        run.RunCycles(part, options.faults);
        done += part;
        if (done == options.cycles) run.Settle();
        samples.push_back(Sample(done));
    }
    std::printf("end:   %s\n", soak::Describe(samples.back().figures).c_str());
    return samples;
}

// The provider and the secure module read their certificates from the
// system directory: the run's own, with the build's card client builds.
std::unique_ptr<testbench::Bench> StartBench(const demo::SystemFolder& folder) {
    if (folder.Path().empty()) return nullptr;
    setenv("VKVESKA_CONFIG", demo::Fixture("vkveska.conf").c_str(), 1);
    setenv("VESKA_SYSTEM_DIR", folder.Path().c_str(), 1);
    setenv("VESKA_CLIENT_ROOT", demo::Fixture("root.der").c_str(), 1);
    std::string error;
    auto testBench = testbench::Bench::Start(&error);
    if (testBench == nullptr || !testBench->Insert(0, demo::Fixture("card300.ini"), &error)) {
        std::fprintf(stderr, "cannot start the test bench: %s\n", error.c_str());
        return nullptr;
    }
    return testBench;
}

}  // namespace

int main(int argc, char** argv) {
    // Lines as they come, also into a file or a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Options options;
    if (const std::optional<int> status = ReadOptions(argc, argv, &options)) return *status;
    if (kMemoryFiguresMeanSomething) soak::RestartWithoutThreadCache(argv);
    const demo::SystemFolder folder;
    auto testBench = StartBench(folder);
    if (testBench == nullptr) return 1;
    SoakRun run(options, *testBench);
    if (!run.Prepare()) return 1;
    std::printf("seed %llu, %d cycles%s, every call bounded by %d s\n", options.seed,
                options.cycles, options.faults ? " with faults" : "", options.boundSeconds);
    run.RunCycles(kWarmUpCycles, false);
    const std::vector<soak::FiguresSample> samples = RunSampled(run, options);
    run.PrintCodes();
    soak::GrowthLimits limits;
    limits.memoryCounts = kMemoryFiguresMeanSomething;
    const soak::GrowthVerdict growth = soak::JudgeGrowth(samples, limits);
    std::printf("growth over %zu samples: %s\n", samples.size(), soak::Describe(growth).c_str());

    const bool adapterOk = soak::ReportAdapterGrowth(options.adapterCalls, options.check);
    const bool grew = growth.grows;
    if (grew) std::printf("growth beyond noise\n");
    const bool faultsMissing = options.faults && !run.MadeEveryFault();
    if (faultsMissing) std::printf("the run did not both take the card out and restart pcscd\n");
    const bool failed = run.failures() > 0 || run.cardBackOpenFailures() > 0 || run.benchFailed() ||
                        !adapterOk || faultsMissing || (options.check && grew);
    std::printf("%s\n", failed ? "SOAK FAILED" : "soak passed");
    return failed ? 1 : 0;
}
