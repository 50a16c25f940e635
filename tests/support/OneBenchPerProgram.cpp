// SPDX-License-Identifier: Apache-2.0
// Linked into the test programs that drive cards: one test bench (private
// pcscd, virtual readers, emulated cards) for the whole program. Tests that
// need more start their own.
#include "testbench/BenchEnvironment.h"

namespace {
[[maybe_unused]] ::testing::Environment* const kBench = testbench::BenchEnvironment::Register();
}  // namespace
