// SPDX-License-Identifier: Apache-2.0
// Allocation failures on demand: a test program that links the failing
// allocator gets global allocation functions in which the n-th allocation of
// one call can be made to fail with std::bad_alloc (or a null pointer for the
// nothrow forms). Libraries loaded into the process use the same functions.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace test_support {

struct FailingCall {
    std::string what;
    std::function<int()> run;  // 0 = success
    // The codes a run with a failed allocation may end with; empty: any.
    std::vector<int> failureCodes = {};
    // Whether the call's outputs are as `run` left them before calling the
    // export; checked after every failed run when given.
    std::function<bool()> outputUntouched = {};
};

// Runs the call again and again, failing its 1st, 2nd, ... allocation, until
// a run needs no more allocations than were allowed. Every run must return
// (no exception), and the run without a failure must succeed: so no failure
// leaves the library unusable. A run with a failed allocation may still
// succeed where the library has another way (the call checks what it got);
// one that fails must end with one of `failureCodes` and leave its outputs
// untouched. `prepare` and `cleanUp` run around each run, without failures.
void ExpectEveryAllocationFailureReported(const FailingCall& call,
                                          const std::function<void()>& prepare,
                                          const std::function<void()>& cleanUp);

}  // namespace test_support
