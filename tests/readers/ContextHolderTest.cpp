#include <gtest/gtest.h>

#include "FakePcsc.h"
#include "common/ErrorCodes.h"
#include "readers/ScardContextHolder.h"

namespace {

using vk::ScardContextHolder;
namespace err = vk::err;

TEST(ContextHolder, SharesOneContextUntilTheLastRelease) {
    test::FakePcsc pcsc;
    ScardContextHolder holder(pcsc);
    ASSERT_EQ(holder.Acquire(), err::kOk);
    ASSERT_EQ(holder.Acquire(), err::kOk);
    EXPECT_EQ(pcsc.establishCalls, 1);
    EXPECT_EQ(holder.Release(), err::kOk);
    // One of two references is left, so the context has to stay valid for its owner.
    EXPECT_EQ(pcsc.releaseCalls, 0);
    EXPECT_NE(holder.Context(), 0);
    EXPECT_EQ(holder.Release(), err::kOk);
    EXPECT_EQ(pcsc.releaseCalls, 1);
    EXPECT_EQ(holder.Context(), 0);
}

TEST(ContextHolder, ReleaseWithoutHoldersCallsNothing) {
    test::FakePcsc pcsc;
    ScardContextHolder holder(pcsc);
    // With the count at zero, a surplus Release succeeds without reaching the service.
    EXPECT_EQ(holder.Release(), err::kOk);
    EXPECT_EQ(pcsc.releaseCalls, 0);
}

TEST(ContextHolder, FailedEstablishLeavesCountUnchanged) {
    test::FakePcsc pcsc;
    pcsc.establishResult = SCARD_E_NO_SERVICE;
    ScardContextHolder holder(pcsc);
    EXPECT_EQ(holder.Acquire(), err::kPcscInit);
    // A failed Acquire leaves the caller with no reference, and so with no Release to make.
    EXPECT_EQ(holder.ReferenceCount(), 0u);
}

TEST(ContextHolder, FailedReleaseKeepsTheContext) {
    test::FakePcsc pcsc;
    pcsc.releaseResult = SCARD_E_INVALID_HANDLE;
    ScardContextHolder holder(pcsc);
    ASSERT_EQ(holder.Acquire(), err::kOk);
    EXPECT_EQ(holder.Release(), err::kPcscRelease);
    EXPECT_EQ(holder.ReferenceCount(), 0u);
    EXPECT_NE(holder.Context(), 0);
}

TEST(ContextHolder, ListReadersNeedsABufferAndGivesTheContextBack) {
    test::FakePcsc pcsc;
    pcsc.readers = {"A", "B"};
    ScardContextHolder holder(pcsc);
    EXPECT_EQ(holder.ListReaders(nullptr), err::kReaderBadArgument);
    char list[ScardContextHolder::kReaderListCapacity];
    ASSERT_EQ(holder.ListReaders(list), err::kOk);
    // The list is a run of zero-terminated names, so "A" fills offsets 0 and 1 and "B" starts at
    // 2.
    EXPECT_STREQ(list, "A");
    EXPECT_STREQ(list + 2, "B");
    EXPECT_EQ(holder.ReferenceCount(), 0u);
    pcsc.listResult = SCARD_E_NO_READERS_AVAILABLE;
    EXPECT_EQ(holder.ListReaders(list), err::kPcscInit);
}

TEST(ContextHolder, ReaderListLongerThanTheBufferFails) {
    test::FakePcsc pcsc;
    // Twenty names of 60 characters with their terminators take 1220 characters, before the one
    // that ends the list.
    for (int i = 0; i < 20; ++i)
        pcsc.readers.push_back(std::string(60, static_cast<char>('a' + i)));
    ScardContextHolder holder(pcsc);
    char list[ScardContextHolder::kReaderListCapacity];
    EXPECT_EQ(holder.ListReaders(list), err::kPcscInit);
}

}  // namespace
