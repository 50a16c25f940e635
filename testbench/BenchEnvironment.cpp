// SPDX-License-Identifier: Apache-2.0
#include "testbench/BenchEnvironment.h"

#include <cstdio>
#include <cstdlib>

namespace testbench {

::testing::Environment* BenchEnvironment::Register() {
    // GoogleTest takes ownership of the object, and the static initializer makes sure it is added
    // a single time.
    static ::testing::Environment* const environment =
        ::testing::AddGlobalTestEnvironment(new BenchEnvironment);
    return environment;
}

std::unique_ptr<Bench>& BenchEnvironment::Running() {
    static std::unique_ptr<Bench> running;
    return running;
}

Bench& BenchEnvironment::Get() {
    if (!Running()) {
        std::fprintf(stderr, "no test bench runs: register testbench::BenchEnvironment first\n");
        std::abort();
    }
    return *Running();
}

void BenchEnvironment::SetUp() {
    std::string error;
    Running() = Bench::Start(&error);
    ASSERT_TRUE(Running() != nullptr) << "test bench: " << error;
}

void BenchEnvironment::TearDown() { Running().reset(); }

}  // namespace testbench
