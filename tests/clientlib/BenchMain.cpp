/*
 * Calls the bench environment's registration during static initialization, before tests run.
 */
#include "testbench/BenchEnvironment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kBench = bench::BenchEnvironment::Register();
}  // namespace
