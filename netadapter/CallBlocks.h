// SPDX-License-Identifier: Apache-2.0
// The blocks of one adapter call: zero-filled when made, then either handed
// out to the caller (who owns them from then on) or wiped and released when
// the call ends, since they may hold plaintext, signatures or texts about
// them.
#pragma once

#include <cstddef>
#include <initializer_list>

namespace tkvc {

// Gives a wiped block back to the heap: std::free, or a test's stand-in.
using BlockRelease = void (*)(void* block);

class CallBlocks {
  public:
    // The result blocks of the given sizes (at most two), then the 100-byte
    // error block.
    explicit CallBlocks(std::initializer_list<std::size_t> resultSizes,
                        BlockRelease release = nullptr);
    ~CallBlocks();
    CallBlocks(const CallBlocks&) = delete;
    CallBlocks& operator=(const CallBlocks&) = delete;

    static constexpr std::size_t kErrorBlockSize = 100;
    static constexpr std::size_t kMostResults = 2;

    bool Allocated() const;
    char* Result(std::size_t i) const { return results_[i].memory; }
    char* Error() const { return error_.memory; }

    // Gives a result block to the caller (when it asked for it).
    void HandOutResult(std::size_t i, char** out);
    // Gives the error block to the caller (when it asked for it).
    void HandOutError(char** out);

  private:
    struct Block {
        char* memory = nullptr;
        std::size_t size = 0;
    };
    static Block ZeroedBlock(std::size_t size);
    static void HandOut(Block* block, char** out);
    void WipeAndRelease(Block* block) const;

    Block results_[kMostResults];
    std::size_t count_ = 0;
    Block error_;
    BlockRelease release_;
};

}  // namespace tkvc
