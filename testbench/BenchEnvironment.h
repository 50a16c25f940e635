// SPDX-License-Identifier: Apache-2.0
// One test bench for a whole GoogleTest program.
//
// Register it once, at namespace scope in one source file of the test program:
//
//   static ::testing::Environment* const kBench = testbench::BenchEnvironment::Register();
//
// The bench starts before the first test and stops after the last; a test reaches it with
// testbench::BenchEnvironment::Get() and says which card it needs:
//
//   ASSERT_TRUE(testbench::BenchEnvironment::Get().Insert(0, profile, &error)) << error;
//
// When the bench cannot start, the program reports that as a failure and runs no test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "testbench/Bench.h"

namespace testbench {

class BenchEnvironment : public ::testing::Environment {
  public:
    // Adds the environment to GoogleTest on the first call; later calls return the same one.
    static ::testing::Environment* Register();
    // The running bench. Fails the program when none runs (used outside the environment).
    static Bench& Get();

    void SetUp() override;
    void TearDown() override;

  private:
    static std::unique_ptr<Bench>& Running();
};

}  // namespace testbench
