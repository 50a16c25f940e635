// SPDX-License-Identifier: Apache-2.0
#include "netadapter/CallBlocks.h"

#include <cstdlib>

#include "platform/SecureWipe.h"

namespace tkvc {

namespace {

// Keeps the zero-filled buffers of one call under a single owner. The constructor makes the result
// blocks and then the error block, and Allocated tells whether each of them exists. Handing a
// block out empties its slot, so the destructor wipes and releases just the blocks that stayed
// behind.
void FreeBlock(void* block) { std::free(block); }

}  // namespace

CallBlocks::CallBlocks(std::initializer_list<std::size_t> resultSizes, BlockRelease release)
    : release_(release != nullptr ? release : FreeBlock) {
    for (const std::size_t size : resultSizes) {
        // Sizes past the second are dropped without a block.
        if (count_ < kMostResults) results_[count_++] = ZeroedBlock(size);
    }
    error_ = ZeroedBlock(kErrorBlockSize);
}

CallBlocks::~CallBlocks() {
    for (std::size_t i = 0; i < count_; ++i) WipeAndRelease(&results_[i]);
    WipeAndRelease(&error_);
}

bool CallBlocks::Allocated() const {
    for (std::size_t i = 0; i < count_; ++i) {
        if (results_[i].memory == nullptr) return false;
    }
    return error_.memory != nullptr;
}

void CallBlocks::HandOutResult(std::size_t i, char** out) { HandOut(&results_[i], out); }

void CallBlocks::HandOutError(char** out) { HandOut(&error_, out); }

CallBlocks::Block CallBlocks::ZeroedBlock(std::size_t size) {
    // calloc zero-fills; a capacity of 0 still gets a block, so the provider
    // sees the caller's capacity and answers it.
    const std::size_t allocated = size == 0 ? 1 : size;
    char* memory = static_cast<char*>(std::calloc(allocated, 1));
    return {memory, memory == nullptr ? 0 : allocated};
}

void CallBlocks::HandOut(Block* block, char** out) {
    // Without a place to put it, the block stays owned here until the destructor.
    if (out == nullptr) return;
    *out = block->memory;
    *block = {};
}

void CallBlocks::WipeAndRelease(Block* block) const {
    if (block->memory == nullptr) return;
    // The wipe uses the allocated size, so a capacity of 0 wipes 1 byte.
    platform::SecureWipe(block->memory, block->size);
    release_(block->memory);
    *block = {};
}

}  // namespace tkvc
