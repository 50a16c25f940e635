// SPDX-License-Identifier: Apache-2.0
// The adapter's blocks: whatever is not handed out is wiped before it goes
// back to the heap, since a result block may hold plaintext or a signature
// and an error block text about them. A release that records what it is
// given stands in for free().
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "netadapter/CallBlocks.h"

namespace {

using tkvc::CallBlocks;

std::map<const void*, std::size_t> blockSizes;
std::vector<std::string> released;

void RecordingRelease(void* block) {
    const auto size = blockSizes.find(block);
    released.emplace_back(static_cast<const char*>(block),
                          size == blockSizes.end() ? 0 : size->second);
    std::free(block);
}

bool AllZero(const std::string& bytes) {
    return bytes.find_first_not_of('\0') == std::string::npos;
}

TEST(AdapterBlocks, WhatIsNotHandedOutIsWipedBeforeItIsReleased) {
    constexpr std::size_t kSignature = 300;
    constexpr std::size_t kRandom = 50;
    const struct {
        const char* what;
        bool resultsAsked;
        bool resultsGiven;  // a null output pointer asks for nothing
        bool errorGiven;
        std::size_t releasedBlocks;
    } cases[] = {
        {"nothing handed out", false, false, false, 3},
        {"success: results handed out", true, true, false, 1},
        {"failure: error block handed out", false, false, true, 2},
        {"success, null output pointers", true, false, false, 3},
    };
    for (const auto& c : cases) {
        released.clear();
        char* handedOut[3] = {};
        {
            CallBlocks blocks({kSignature, kRandom}, RecordingRelease);
            ASSERT_TRUE(blocks.Allocated()) << c.what;
            blockSizes = {{blocks.Result(0), kSignature},
                          {blocks.Result(1), kRandom},
                          {blocks.Error(), CallBlocks::kErrorBlockSize}};
            for (const auto& [block, size] : blockSizes) {
                std::memset(const_cast<void*>(block), 0x55, size);  // what the provider wrote
            }
            if (c.resultsAsked) {
                blocks.HandOutResult(0, c.resultsGiven ? &handedOut[0] : nullptr);
                blocks.HandOutResult(1, c.resultsGiven ? &handedOut[1] : nullptr);
            }
            if (c.errorGiven) blocks.HandOutError(&handedOut[2]);
        }
        EXPECT_EQ(released.size(), c.releasedBlocks) << c.what;
        for (const std::string& bytes : released) {
            EXPECT_FALSE(bytes.empty()) << c.what;
            EXPECT_TRUE(AllZero(bytes)) << c.what;
        }
        for (char* block : handedOut) std::free(block);
    }
}

}  // namespace
