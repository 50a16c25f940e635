// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "FakePcsc.h"
#include "common/ErrorCodes.h"
#include "platform/MultiString.h"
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
    EXPECT_EQ(pcsc.releaseCalls, 0);
    EXPECT_NE(holder.Context(), 0);
    EXPECT_EQ(holder.Release(), err::kOk);
    EXPECT_EQ(pcsc.releaseCalls, 1);
    EXPECT_EQ(holder.Context(), 0);
}

TEST(ContextHolder, ReleaseWithoutHoldersCallsNothing) {
    test::FakePcsc pcsc;
    ScardContextHolder holder(pcsc);
    EXPECT_EQ(holder.Release(), err::kOk);
    EXPECT_EQ(pcsc.releaseCalls, 0);
}

TEST(ContextHolder, FailedEstablishLeavesCountUnchanged) {
    test::FakePcsc pcsc;
    pcsc.establishResult = SCARD_E_NO_SERVICE;
    ScardContextHolder holder(pcsc);
    EXPECT_EQ(holder.Acquire(), err::kPcscInit);
    EXPECT_EQ(holder.ReferenceCount(), 0u);
}

// A context whose resource manager has gone cannot be released, and is no
// use: it is forgotten, so that the next holder establishes a new one. Any
// other failed release keeps it.
TEST(ContextHolder, FailedReleaseKeepsOnlyALiveContext) {
    struct Case {
        LONG releaseResult;
        bool kept;
    };
    const Case cases[] = {
        {SCARD_E_INVALID_HANDLE, false},
        {SCARD_E_NO_SERVICE, false},
        {SCARD_F_INTERNAL_ERROR, true},
    };
    for (const Case& c : cases) {
        test::FakePcsc pcsc;
        pcsc.releaseResult = c.releaseResult;
        ScardContextHolder holder(pcsc);
        ASSERT_EQ(holder.Acquire(), err::kOk);
        EXPECT_EQ(holder.Release(), err::kPcscRelease);
        EXPECT_EQ(holder.ReferenceCount(), 0u);
        EXPECT_EQ(holder.Context() != 0, c.kept) << std::hex << c.releaseResult;
        ASSERT_EQ(holder.Acquire(), err::kOk);
        EXPECT_EQ(pcsc.establishCalls, c.kept ? 1 : 2) << std::hex << c.releaseResult;
    }
}

// A context in use when its resource manager went away is replaced by the
// next Acquire, while the other holders still hold it.
TEST(ContextHolder, ContextOfAServiceThatWentIsReplaced) {
    test::FakePcsc pcsc;
    ScardContextHolder holder(pcsc);
    ASSERT_EQ(holder.Acquire(), err::kOk);
    pcsc.listResult = SCARD_E_NO_SERVICE;
    char list[ScardContextHolder::kReaderListCapacity];
    EXPECT_EQ(holder.ListReaders(list), err::kPcscInit);
    EXPECT_EQ(holder.ReferenceCount(), 1u);
    pcsc.listResult = SCARD_S_SUCCESS;
    pcsc.readers = {"A"};
    ASSERT_EQ(holder.ListReaders(list), err::kOk);
    EXPECT_STREQ(list, "A");
    EXPECT_EQ(pcsc.establishCalls, 2);
    EXPECT_EQ(pcsc.releaseCalls, 1);  // the dead one
    EXPECT_EQ(holder.ReferenceCount(), 1u);
}

TEST(ContextHolder, ListReadersNeedsABufferAndGivesTheContextBack) {
    test::FakePcsc pcsc;
    pcsc.readers = {"A", "B"};
    ScardContextHolder holder(pcsc);
    EXPECT_EQ(holder.ListReaders(nullptr), err::kReaderBadArgument);
    char list[ScardContextHolder::kReaderListCapacity];
    ASSERT_EQ(holder.ListReaders(list), err::kOk);
    EXPECT_STREQ(list, "A");
    EXPECT_STREQ(list + 2, "B");
    EXPECT_EQ(holder.ReferenceCount(), 0u);
    pcsc.listResult = SCARD_E_NO_READERS_AVAILABLE;
    EXPECT_EQ(holder.ListReaders(list), err::kPcscInit);
}

TEST(ContextHolder, ReaderListLongerThanTheBufferFails) {
    test::FakePcsc pcsc;
    for (int i = 0; i < 20; ++i)
        pcsc.readers.push_back(std::string(60, static_cast<char>('a' + i)));
    ScardContextHolder holder(pcsc);
    char list[ScardContextHolder::kReaderListCapacity];
    EXPECT_EQ(holder.ListReaders(list), err::kPcscInit);
}

// A resource manager that fills the whole buffer without the list's closing
// empty text: the list still ends within the buffer, so splitting it stops
// there.
TEST(ContextHolder, ReaderListThatFillsTheBufferEndsWithinIt) {
    test::FakePcsc pcsc;
    pcsc.rawList = std::string(ScardContextHolder::kReaderListCapacity, 'a');
    ScardContextHolder holder(pcsc);
    char list[ScardContextHolder::kReaderListCapacity];
    ASSERT_EQ(holder.ListReaders(list), err::kOk);
    EXPECT_EQ(list[ScardContextHolder::kReaderListCapacity - 2], '\0');
    EXPECT_EQ(list[ScardContextHolder::kReaderListCapacity - 1], '\0');
    const std::vector<const char*> names = platform::SplitMultiString(list);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::strlen(names[0]), ScardContextHolder::kReaderListCapacity - 2);
}

}  // namespace
