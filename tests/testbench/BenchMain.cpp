#include "testbench/BenchEnvironment.h"

// One bench for the whole program; the tests that need more start their own.
[[maybe_unused]] ::testing::Environment* const kBench = bench::BenchEnvironment::Register();
