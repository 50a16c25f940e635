// SPDX-License-Identifier: Apache-2.0
// Default behaviour of the reader object and the PC/SC reader against a
// scripted resource manager (answers a real card could not be made to give).
#include <gtest/gtest.h>

#include <string>

#include "FakePcsc.h"
#include "common/ErrorCodes.h"
#include "readers/PcscReader.h"
#include "readers/Reader.h"

namespace {

using vk::PcscReader;
using vk::Reader;
using vk::ScardContextHolder;
namespace err = vk::err;

// The base class has no device behind it: without any Open, valid arguments are enough for kOk,
// and GetStatus then reports the unknown state.
TEST(ReaderDefaults, ChecksArgumentsAndDoesNothingElse) {
    Reader reader(VK_READER_KM410);
    int status = 0;
    EXPECT_EQ(reader.GetStatus(nullptr, &status), err::kReaderBadArgument);
    EXPECT_EQ(reader.GetStatus("x", &status), err::kOk);
    EXPECT_EQ(status, VK_READER_STATE_UNKNOWN);

    const std::uint8_t apdu[4] = {0, 0x84, 0, 0};
    std::uint8_t response[8];
    std::uint8_t capacity = sizeof response;
    std::uint8_t zero = 0;
    int sw = 0;
    EXPECT_EQ(reader.Transmit(nullptr, 4, &sw, response, &capacity), err::kReaderBadArgument);
    // The array holds 4 bytes, so a length of 256, one more than a single byte can express, has to
    // be refused before the command is read.
    EXPECT_EQ(reader.Transmit(apdu, 256, &sw, response, &capacity), err::kReaderBadArgument);
    EXPECT_EQ(reader.Transmit(apdu, 4, &sw, response, &zero), err::kReaderBadArgument);
    EXPECT_EQ(reader.Transmit(apdu, 4, &sw, response, &capacity), err::kOk);
    EXPECT_EQ(reader.ResetCard(response, &zero), err::kReaderBadArgument);
}

// The lock comes with a successful Open. The two refused names must leave the object able to open
// afterwards, and ReleaseLock without the lock is an error rather than a no-op.
TEST(ReaderDefaults, LockFollowsOpenAndRelease) {
    Reader reader(VK_READER_PCSC);
    EXPECT_EQ(reader.ReleaseLock(), err::kReaderLock);
    EXPECT_EQ(reader.Open(""), err::kReaderBadArgument);
    EXPECT_EQ(reader.Open(nullptr), err::kReaderBadArgument);
    ASSERT_EQ(reader.Open("Reader 1"), err::kOk);
    EXPECT_STREQ(reader.Name(), "Reader 1");
    EXPECT_TRUE(reader.HoldsLock());
    EXPECT_EQ(reader.ReleaseLock(), err::kOk);
    EXPECT_FALSE(reader.HoldsLock());
}

TEST(ReaderDefaults, NamesTheFieldCannotHoldAreRefused) {
    Reader reader(VK_READER_PCSC);
    EXPECT_EQ(reader.Open(std::string(99, 'r').c_str()), err::kOk);
    // A fresh object, so that the refusal can only come from the name and not from the first
    // reader being open already. 99 characters are accepted; 100 are refused, not cut to fit.
    Reader other(VK_READER_PCSC);
    EXPECT_EQ(other.Open(std::string(100, 'r').c_str()), err::kReaderBadArgument);
    EXPECT_FALSE(other.HoldsLock());
}

// The context is built on the fake, so pcsc must stay declared first: members are constructed in
// this order and destroyed in reverse. GoogleTest makes a new fixture for each test, so scripted
// results do not leak between tests.
class PcscReaderFake : public ::testing::Test {
  protected:
    test::FakePcsc pcsc;
    ScardContextHolder context{pcsc};

    // Sends 00 84 00 00 08. The length goes in as the capacity and comes back as the number of
    // bytes received; it is used only on kOk, and on failure data becomes empty.
    int TransmitGetChallenge(PcscReader& reader, std::string* data, int* sw) {
        const std::uint8_t apdu[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
        std::uint8_t response[255];
        std::uint8_t length = 255;
        const int rc = reader.Transmit(apdu, sizeof apdu, sw, response, &length);
        data->assign(reinterpret_cast<char*>(response), rc == err::kOk ? length : 0);
        return rc;
    }
};

TEST_F(PcscReaderFake, AnswerWithoutStatusWordIsAFailedExchange) {
    // A status word takes two bytes, so answers of 0 and 1 byte are both too short to hold one.
    for (const auto& answer : {std::vector<std::uint8_t>{}, std::vector<std::uint8_t>{0x90}}) {
        PcscReader reader(VK_READER_PCSC, context);
        ASSERT_EQ(reader.Open("R"), err::kOk);
        pcsc.answers = {answer};
        std::string data;
        int sw = 0;
        EXPECT_EQ(TransmitGetChallenge(reader, &data, &sw), err::kApduSend) << answer.size();
    }
}

TEST_F(PcscReaderFake, EndlessGetResponseChainIsCut) {
    PcscReader reader(VK_READER_PCSC, context);
    ASSERT_EQ(reader.Open("R"), err::kOk);
    // 61 08 announces 8 more bytes to fetch with GET RESPONSE. A card that keeps saying so would
    // hold a reader without a limit forever.
    pcsc.answers = {{0x61, 0x08}};
    std::string data;
    int sw = 0;
    EXPECT_EQ(TransmitGetChallenge(reader, &data, &sw), err::kApduSend);
    // One send for the command itself plus the allowed rounds: the reader follows the chain up to
    // its limit and does not give up at the first 61.
    EXPECT_EQ(pcsc.sent.size(), 1u + PcscReader::kMaxGetResponseRounds);
}

TEST_F(PcscReaderFake, ContextReferenceFollowsTheObject) {
    {
        PcscReader reader(VK_READER_PCSC, context);
        ASSERT_EQ(reader.Open("R"), err::kOk);
        EXPECT_EQ(context.ReferenceCount(), 1u);
        ASSERT_EQ(reader.Close(), err::kOk);
        // A second Close reports the missing lock, while a reader that was never opened gets
        // kReaderBadArgument (see CloseWithoutConnectionIsRefused).
        EXPECT_EQ(reader.Close(), err::kReaderLock);
    }
    EXPECT_EQ(context.ReferenceCount(), 0u);
    {
        // A status query without Open must not leave a reference behind once the object is
        // destroyed.
        PcscReader statusOnly(VK_READER_PCSC, context);
        int status = 0;
        EXPECT_EQ(statusOnly.GetStatus("R", &status), err::kOk);
    }
    EXPECT_EQ(context.ReferenceCount(), 0u);
}

TEST_F(PcscReaderFake, CloseWithoutConnectionIsRefused) {
    PcscReader reader(VK_READER_PCSC, context);
    EXPECT_EQ(reader.Close(), err::kReaderBadArgument);
}

// The connection is exclusive: an open that fails after it was made must
// not keep the reader from everyone else.
TEST_F(PcscReaderFake, FailedOpenAfterConnectDisconnects) {
    struct Case {
        const char* name;
        LONG statusResult;
        std::size_t atrLength;
    };
    const Case cases[] = {
        {"StatusFails", SCARD_F_COMM_ERROR, 4},
        {"AtrLongerThanTheField", SCARD_S_SUCCESS, Reader::kAtrCapacity + 1},
    };
    for (const Case& c : cases) {
        pcsc.statusResult = c.statusResult;
        // With 4 bytes the ATR fits, so the first case can fail only through the status call; in
        // the second the status call succeeds and the ATR is one byte over the capacity.
        pcsc.atr.assign(c.atrLength, 0x3B);
        // The fake is shared by both cases, so its counter starts again for each.
        pcsc.disconnectCalls = 0;
        PcscReader reader(VK_READER_PCSC, context);
        EXPECT_EQ(reader.Open("R"), err::kResetFailed) << c.name;
        // Checked while the reader still exists, so the one disconnect was made by Open and not by
        // the destructor.
        EXPECT_EQ(pcsc.disconnectCalls, 1) << c.name;
    }
}

// When the resource manager stops or the reader goes, the connection has gone
// with it: closing it succeeds. Other failures keep the reader open.
TEST_F(PcscReaderFake, CloseOfAConnectionThatHasGone) {
    struct Case {
        LONG disconnectResult;
        int expected;
    };
    const Case cases[] = {
        {SCARD_E_INVALID_HANDLE, err::kOk},     {SCARD_E_NO_SERVICE, err::kOk},
        {SCARD_E_READER_UNAVAILABLE, err::kOk}, {SCARD_E_SHARING_VIOLATION, err::kPcscClose},
        {SCARD_F_COMM_ERROR, err::kPcscClose},
    };
    for (const Case& c : cases) {
        PcscReader reader(VK_READER_PCSC, context);
        ASSERT_EQ(reader.Open("R"), err::kOk);
        pcsc.disconnectResult = c.disconnectResult;
        EXPECT_EQ(reader.Close(), c.expected) << std::hex << c.disconnectResult;
        // The lock must agree with the result: given up when Close reports success, kept when it
        // fails.
        EXPECT_EQ(reader.HoldsLock(), c.expected != err::kOk) << std::hex << c.disconnectResult;
    }
}

TEST_F(PcscReaderFake, ResetIntoASmallBufferFails) {
    PcscReader reader(VK_READER_PCSC, context);
    ASSERT_EQ(reader.Open("R"), err::kOk);
    std::uint8_t atr[3];
    std::uint8_t capacity = sizeof atr;
    EXPECT_EQ(reader.ResetCard(atr, &capacity), err::kBufferTooSmall);
    // The capacity is also an output, so it is set again before the second call. The failed reset
    // must leave the reader usable, and 4 bytes are exactly enough.
    capacity = 4;
    std::uint8_t enough[4];
    EXPECT_EQ(reader.ResetCard(enough, &capacity), err::kOk);
    EXPECT_EQ(capacity, 4);
}

}  // namespace
