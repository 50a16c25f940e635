// SPDX-License-Identifier: Apache-2.0
#include "support/FailingAllocator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

// Counts down allocations while armed (>= 0); the one that finds it at zero fails.
int allocationsBeforeFailure = -1;
// Set by the forced failure alone, not when malloc itself runs out, so the loop below can tell
// whether the allowance was used up.
bool failureHappened = false;

// With the counter at 2, two allocations succeed, the third throws, and later ones succeed again.
void* Allocate(std::size_t size) {
    if (allocationsBeforeFailure == 0) {
        // Disarming before the throw limits a run to one forced failure, so error handling can
        // allocate.
        allocationsBeforeFailure = -1;
        failureHappened = true;
        throw std::bad_alloc();
    }
    if (allocationsBeforeFailure > 0) --allocationsBeforeFailure;
    // malloc(0) may return null, which operator new must not, so an empty request takes one byte.
    if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
    throw std::bad_alloc();
}

// Uses the same countdown; the exception must be caught here because leaving a noexcept function
// would end the program.
void* AllocateNoThrow(std::size_t size) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return AllocateNoThrow(size);
}
// The replaced forms of new take their memory from malloc, so each form of delete must hand it to
// free.
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete(void* memory, const std::nothrow_t&) noexcept { std::free(memory); }
void operator delete[](void* memory, const std::nothrow_t&) noexcept { std::free(memory); }

namespace test_support {

namespace {

void ExpectReportedFailure(const FailingCall& call, int rc, bool untouched, int allowed) {
    const std::vector<int>& codes = call.failureCodes;
    EXPECT_TRUE(codes.empty() || std::find(codes.begin(), codes.end(), rc) != codes.end())
        << call.what << " answered " << rc << " with allocation " << allowed << " failed";
    EXPECT_TRUE(untouched) << call.what << " wrote its output with allocation " << allowed
                           << " failed";
}

}  // namespace

void ExpectEveryAllocationFailureReported(const FailingCall& call,
                                          const std::function<void()>& prepare,
                                          const std::function<void()>& cleanUp) {
    constexpr int kMostAllocations = 10000;
    // A call making three allocations fails in the rounds with 0, 1 and 2 allowed and completes in
    // the round with 3.
    for (int allowed = 0; allowed < kMostAllocations; ++allowed) {
        prepare();
        failureHappened = false;
        allocationsBeforeFailure = allowed;
        int rc = 0;
        bool threw = false;
        try {
            rc = call.run();
        } catch (...) {
            threw = true;
        }
        // Disarmed first, so that the output check, the clean-up and the test messages cannot hit
        // the forced failure.
        allocationsBeforeFailure = -1;
        // Outputs are examined before cleanUp, which may release or change them.
        const bool untouched = !call.outputUntouched || call.outputUntouched();
        cleanUp();
        ASSERT_FALSE(threw) << call.what << ": exception with allocation " << allowed << " failed";
        if (failureHappened && rc != 0) ExpectReportedFailure(call, rc, untouched, allowed);
        if (!failureHappened) {
            EXPECT_EQ(rc, 0) << call.what << " after " << allowed << " runs with failures";
            return;
        }
    }
    FAIL() << call.what << " never completed";
}

}  // namespace test_support
