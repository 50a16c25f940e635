// SPDX-License-Identifier: Apache-2.0
// The PC/SC path: reader selection, exclusive connections, exchanges and
// resets through the private pcscd with emulated cards.
#include <cstring>

#include "BenchFixture.h"
#include "common/ErrorCodes.h"
#include "readers/PcscReader.h"

namespace {

using test::ReaderBench;
namespace err = vk::err;

const std::uint8_t kGetChallenge4[4] = {0x00, 0x84, 0x00, 0x00};
const std::uint8_t kGetChallenge8[5] = {0x00, 0x84, 0x00, 0x00, 0x08};

class PcscPath : public ReaderBench {
  protected:
    std::int32_t OpenOrFail(int readerType, int readerIndex) {
        std::int32_t handle = 0;
        EXPECT_EQ(manager.Open(readerType, readerIndex, &handle), err::kOk)
            << readerType << "/" << readerIndex;
        return handle;
    }

    std::string OpenedName(std::int32_t handle) {
        const vk::Reader* reader = openReaders.Find(handle);
        return reader != nullptr ? reader->Name() : "";
    }
};

TEST_F(PcscPath, TypeAndIndexChooseTheReader) {
    struct {
        int type;
        int index;
        int slot;
    } cases[] = {
        {VK_READER_PCSC, 0, test::kPlainSlot},
        {VK_READER_PCSC, 1, test::kPlainSlot},
        {VK_READER_PCSC, 2, test::kToken950Slot},
        {VK_READER_PCSC, 3, test::kToken900Slot},
        {VK_READER_TOKEN_MARKED, 1, test::kToken950Slot},
        {VK_READER_TOKEN, 0, test::kToken900Slot},
    };
    for (const auto& c : cases) {
        const std::int32_t handle = OpenOrFail(c.type, c.index);
        EXPECT_EQ(OpenedName(handle), Bench().ReaderName(c.slot)) << c.type << "/" << c.index;
        EXPECT_EQ(manager.Close(handle), err::kOk);
    }
}

TEST_F(PcscPath, NoMatchingReaderFailsAtTheLock) {
    std::int32_t handle = 0;
    EXPECT_EQ(manager.Open(VK_READER_PCSC, 4, &handle), err::kReaderBadArgument);
    EXPECT_EQ(manager.Open(VK_READER_TOKEN_MARKED, 2, &handle), err::kReaderBadArgument);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(readerContext.ReferenceCount(), 0u);
}

TEST_F(PcscPath, OnlyPlainPcscReadersGetTheWakeUpChallenge) {
    const std::int32_t plain = OpenOrFail(VK_READER_PCSC, 1);
    const std::int32_t token = OpenOrFail(VK_READER_TOKEN_MARKED, 1);
    EXPECT_EQ(History(test::kPlainSlot), std::vector<std::string>{"0084000008"});
    EXPECT_TRUE(History(test::kToken950Slot).empty());

    Bench().Control(test::kPlainSlot, "history-clear");
    std::uint8_t atr[64];
    unsigned atrLength = sizeof atr;
    EXPECT_EQ(manager.ResetCard(plain, atr, &atrLength), err::kOk);
    EXPECT_EQ(History(test::kPlainSlot), std::vector<std::string>{"0084000008"});
    atrLength = sizeof atr;
    EXPECT_EQ(manager.ResetCard(token, atr, &atrLength), err::kOk);
    EXPECT_TRUE(History(test::kToken950Slot).empty());
    EXPECT_EQ(manager.Close(plain), err::kOk);
    EXPECT_EQ(manager.Close(token), err::kOk);
}

TEST_F(PcscPath, ConnectionsAreExclusive) {
    const std::int32_t handle = OpenOrFail(VK_READER_PCSC, 1);
    vk::ScardContextHolder otherContext{platform::SystemPcsc()};
    vk::ReaderList otherReaders;
    vk::ReaderManager other{otherContext, otherReaders, enumerationContext};
    std::int32_t second = 0;
    EXPECT_EQ(other.Open(VK_READER_PCSC, 1, &second), err::kPcscInit);
    EXPECT_EQ(manager.Close(handle), err::kOk);
    ASSERT_EQ(other.Open(VK_READER_PCSC, 1, &second), err::kOk);
    EXPECT_EQ(other.Close(second), err::kOk);
}

TEST_F(PcscPath, ShortCommandsGetLeOnlyWhereTheReaderWantsIt) {
    struct {
        int type;
        int slot;
        const char* sent;
    } cases[] = {{VK_READER_PCSC, test::kPlainSlot, "00840000"},
                 {VK_READER_TOKEN, test::kToken900Slot, "00840000"},
                 {VK_READER_TOKEN_MARKED, test::kToken950Slot, "0084000000"}};
    for (const auto& c : cases) {
        const std::int32_t handle = OpenOrFail(c.type, 1);
        Bench().Control(c.slot, "history-clear");
        std::uint8_t response[255];
        unsigned length = sizeof response;
        manager.Exchange(handle, kGetChallenge4, sizeof kGetChallenge4, response, &length);
        EXPECT_EQ(History(c.slot), std::vector<std::string>{c.sent}) << c.type;
        EXPECT_EQ(manager.Close(handle), err::kOk);
    }
}

TEST_F(PcscPath, ExchangeReturnsTheStatusWordAndData) {
    const std::int32_t handle = OpenOrFail(VK_READER_PCSC, 1);
    std::uint8_t response[255];
    unsigned length = sizeof response;
    EXPECT_EQ(manager.Exchange(handle, kGetChallenge8, 5, response, &length), 0x9000);
    EXPECT_EQ(length, 8u);

    length = 7;
    EXPECT_EQ(manager.Exchange(handle, kGetChallenge8, 5, response, &length), err::kBufferTooSmall);
    length = sizeof response;
    EXPECT_EQ(manager.Exchange(handle + 1, kGetChallenge8, 5, response, &length),
              err::kUnknownReader);
    EXPECT_EQ(manager.Exchange(handle, nullptr, 5, response, &length), err::kReaderBadArgument);
    unsigned zero = 0;
    EXPECT_EQ(manager.Exchange(handle, kGetChallenge8, 5, response, &zero),
              err::kReaderBadArgument);
    EXPECT_EQ(manager.Close(handle), err::kOk);
}

TEST_F(PcscPath, GetResponseFollowsA61Answer) {
    const std::int32_t handle = OpenOrFail(VK_READER_PCSC, 1);
    ASSERT_TRUE(Bench().Control(test::kPlainSlot, "chain 0084"));
    Bench().Control(test::kPlainSlot, "history-clear");
    std::uint8_t response[255];
    unsigned length = sizeof response;
    EXPECT_EQ(manager.Exchange(handle, kGetChallenge8, 5, response, &length), 0x9000);
    EXPECT_EQ(length, 8u);
    EXPECT_EQ(History(test::kPlainSlot), (std::vector<std::string>{"0084000008", "00C0000008"}));
    EXPECT_EQ(manager.Close(handle), err::kOk);
}

TEST_F(PcscPath, WrongLengthAnswerIsPassedUpWithoutRetry) {
    const std::int32_t handle = OpenOrFail(VK_READER_PCSC, 1);
    ASSERT_TRUE(Bench().Control(test::kPlainSlot, "script 0084 6C10"));
    Bench().Control(test::kPlainSlot, "history-clear");
    std::uint8_t response[255];
    unsigned length = sizeof response;
    EXPECT_EQ(manager.Exchange(handle, kGetChallenge8, 5, response, &length), 0x6C10);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(History(test::kPlainSlot).size(), 1u);
    EXPECT_EQ(manager.Close(handle), err::kOk);
}

TEST_F(PcscPath, BrokenAnswersGiveClearCodes) {
    const std::int32_t handle = OpenOrFail(VK_READER_PCSC, 1);
    std::uint8_t response[255];
    unsigned length = sizeof response;
    ASSERT_TRUE(Bench().Control(test::kPlainSlot, "script 0084 90"));
    EXPECT_EQ(manager.Exchange(handle, kGetChallenge8, 5, response, &length), err::kApduSend);
    ASSERT_TRUE(Bench().Control(test::kPlainSlot, "script 0084 6108"));
    ASSERT_TRUE(Bench().Control(test::kPlainSlot, "script 00C0 6108"));
    length = sizeof response;
    EXPECT_EQ(manager.Exchange(handle, kGetChallenge8, 5, response, &length), err::kApduSend);
    EXPECT_EQ(manager.Close(handle), err::kOk);
}

TEST_F(PcscPath, AnswerLongerThanTheCapacityFails) {
    const std::int32_t handle = OpenOrFail(VK_READER_PCSC, 1);
    vk::Reader* reader = openReaders.Find(handle);
    ASSERT_NE(reader, nullptr);
    const std::uint8_t getChallenge16[5] = {0x00, 0x84, 0x00, 0x00, 0x10};
    std::uint8_t response[255];
    std::uint8_t capacity = 10;
    int sw = 0;
    EXPECT_EQ(reader->Transmit(getChallenge16, 5, &sw, response, &capacity), err::kApduSend);
    EXPECT_EQ(manager.Close(handle), err::kOk);
}

TEST_F(PcscPath, RemovedCardIsReportedAsNoCard) {
    const std::int32_t handle = OpenOrFail(VK_READER_PCSC, 1);
    ASSERT_TRUE(Bench().Remove(test::kPlainSlot));
    std::uint8_t response[255];
    unsigned length = sizeof response;
    EXPECT_EQ(manager.Exchange(handle, kGetChallenge8, 5, response, &length), err::kNoCard);
    std::uint8_t atr[64];
    unsigned atrLength = sizeof atr;
    EXPECT_EQ(manager.ResetCard(handle, atr, &atrLength), err::kNoCard);
    manager.Close(handle);
    ASSERT_TRUE(Bench().Reinsert(test::kPlainSlot));
}

TEST_F(PcscPath, ReaderStateTellsWhetherAMatchingReaderExists) {
    struct {
        int type;
        int index;
        int state;
    } cases[] = {{VK_READER_PCSC, 1, VK_READER_STATE_PRESENT},
                 {VK_READER_PCSC, 4, VK_READER_STATE_ABSENT},
                 {VK_READER_TOKEN_MARKED, 1, VK_READER_STATE_PRESENT},
                 {VK_READER_TOKEN_MARKED, 2, VK_READER_STATE_ABSENT},
                 {VK_READER_TOKEN, 1, VK_READER_STATE_PRESENT}};
    for (const auto& c : cases) {
        int state = 0;
        EXPECT_EQ(manager.GetReaderState(c.type, c.index, &state), err::kOk);
        EXPECT_EQ(state, c.state) << c.type << "/" << c.index;
    }
    int state = 0;
    EXPECT_EQ(manager.GetReaderState(700, 1, &state), err::kUnknownReaderType);
    EXPECT_EQ(state, 0);
}

TEST_F(PcscPath, StatusComparesReaderNamesExactly) {
    vk::PcscReader reader(VK_READER_PCSC, readerContext);
    int status = 0;
    EXPECT_EQ(reader.GetStatus(Bench().ReaderName(0).c_str(), &status), err::kOk);
    EXPECT_EQ(status, VK_READER_STATE_PRESENT);
    std::string upper = Bench().ReaderName(0);
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(reader.GetStatus(upper.c_str(), &status), err::kOk);
    EXPECT_EQ(status, VK_READER_STATE_ABSENT);
}

TEST_F(PcscPath, NoCardInAnyReader) {
    for (int slot : {test::kPlainSlot, test::kToken950Slot, test::kToken900Slot}) {
        ASSERT_TRUE(Bench().Remove(slot));
    }
    std::int32_t handle = 0;
    EXPECT_EQ(manager.Open(VK_READER_PCSC, 1, &handle), err::kReaderBadArgument);
    int state = 0;
    EXPECT_EQ(manager.GetReaderState(VK_READER_PCSC, 1, &state), err::kOk);
    EXPECT_EQ(state, VK_READER_STATE_ABSENT);
    // A reader named directly but empty: the connection finds no card.
    vk::PcscReader reader(VK_READER_PCSC, readerContext);
    EXPECT_EQ(reader.Open(Bench().ReaderName(test::kEmptyPlainSlot).c_str()), err::kNoCard);
    for (int slot : {test::kPlainSlot, test::kToken950Slot, test::kToken900Slot}) {
        ASSERT_TRUE(Bench().Reinsert(slot));
    }
}

}  // namespace
