// SPDX-License-Identifier: Apache-2.0
// Opening, closing, resetting and probing cards through the exports.
#include <cstring>

#include "CardExportsSupport.h"

namespace {

using test::CardExports;

constexpr int kCardNotOpen = 53130;
constexpr int kUnknownReaderType = 50570;
constexpr int kOutputTooSmall = 53020;

class Connections : public CardExports {
  protected:
    void SetUp() override { InsertStandardLineUp(); }
};

TEST_F(Connections, OpenMakesTheCardCurrentUntilClosed) {
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    EXPECT_EQ(vkCloseCpuCard(), 0);
    EXPECT_EQ(vkCloseCpuCard(), kCardNotOpen);
    EXPECT_EQ(vkResetCpuCard(), kCardNotOpen);
}

TEST_F(Connections, OpenPresentsTheBuiltInPin) {
    ClearHistory(0);
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    const std::vector<std::string> sent = History(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "0084000008");
    EXPECT_EQ(sent[1], "0020008A083930383135303930");
}

TEST_F(Connections, UnknownReaderTypeLeavesNoCardCurrent) {
    EXPECT_EQ(vkOpenCpuCard(700, 1), kUnknownReaderType);
    EXPECT_EQ(vkCloseCpuCard(), kCardNotOpen);
}

TEST_F(Connections, OpeningAnotherCardClosesTheCurrentOne) {
    ASSERT_EQ(vkOpenCpuCard(VK_READER_TOKEN_MARKED, 1), 0);
    ASSERT_EQ(vkOpenCpuCard(VK_READER_TOKEN, 1), 0);
    // The first token is free again: a new open of it works.
    ASSERT_EQ(vkOpenCpuCard(VK_READER_TOKEN_MARKED, 1), 0);
    EXPECT_EQ(vkCloseCpuCard(), 0);
    EXPECT_EQ(vkCloseCpuCard(), kCardNotOpen);
}

TEST_F(Connections, CardRefusingTheBuiltInPinCannotBeOpened) {
    const struct {
        const char* answer;
        int code;
    } cases[] = {{"6200", 51010}, {"6300", 51020}};
    for (const auto& c : cases) {
        ASSERT_TRUE(Bench().Control(0, std::string("script 0020008A ") + c.answer));
        EXPECT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), c.code) << c.answer;
        EXPECT_EQ(vkCloseCpuCard(), kCardNotOpen);
        Bench().Control(0, "clear");
    }
}

TEST_F(Connections, ProbeListFindsThePcscReader) {
    ASSERT_EQ(vkOpenCpuCardEx(), 0);
    unsigned char cert[2048];
    unsigned certLength = sizeof cert;
    EXPECT_EQ(vkGetUserCert(cert, &certLength), 0);
    EXPECT_EQ(test::ReadFileBytes(test::Fixture("card300-sign.der")),
              test::Bytes(cert, cert + certLength));
}

TEST_F(Connections, CardStateOpensTheCard) {
    const struct {
        int type;
        int index;
        int state;
        bool current;
    } cases[] = {{VK_READER_PCSC, 1, VK_CARD_STATE_USABLE, true},
                 {VK_READER_TOKEN_MARKED, 1, VK_CARD_STATE_USABLE, true},
                 {700, 1, VK_CARD_STATE_FAILED, false},
                 {VK_READER_PCSC, 4, VK_CARD_STATE_FAILED, false},
                 {VK_READER_USB, 1, VK_CARD_STATE_NO_CARD, false}};
    for (const auto& c : cases) {
        int state = 0;
        EXPECT_EQ(vkGetCardState(c.type, c.index, &state), 0);
        EXPECT_EQ(state, c.state) << c.type << "/" << c.index;
        EXPECT_EQ(vkCloseCpuCard() == 0, c.current) << c.type << "/" << c.index;
    }
}

TEST_F(Connections, ResetWakesOnlyPlainPcscCards) {
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    ClearHistory(0);
    EXPECT_EQ(vkResetCpuCard(), 0);
    EXPECT_EQ(History(0), std::vector<std::string>{"0084000008"});
    ASSERT_EQ(vkOpenCpuCard(VK_READER_TOKEN, 1), 0);
    ClearHistory(3);
    EXPECT_EQ(vkResetCpuCard(), 0);
    EXPECT_TRUE(History(3).empty());
}

TEST_F(Connections, AtrTextOfTheFirstProbedCard) {
    char text[200];
    unsigned length = sizeof text;
    ASSERT_EQ(vkGetATRAndReaderType(0, text, &length), 0);
    EXPECT_EQ(std::string(text, length).rfind("||0200"), length - 6);
    EXPECT_EQ(std::string(text).size(), length);
    const unsigned exact = length;
    length = exact;  // twice the ATR length plus 6: no room for the NUL
    EXPECT_EQ(vkGetATRAndReaderType(0, text, &length), kOutputTooSmall);
    length = exact + 1;
    EXPECT_EQ(vkGetATRAndReaderType(0, text, &length), 0);
    EXPECT_EQ(length, exact);
}

TEST_F(Connections, AtrTextBesideTheCurrentCardKeepsItClosable) {
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    char text[200];
    unsigned length = sizeof text;
    // The current card holds the first plain reader; the probe goes on to the tokens.
    ASSERT_EQ(vkGetATRAndReaderType(0, text, &length), 0);
    EXPECT_EQ(std::string(text, length).substr(length - 6), "||0900");
    EXPECT_EQ(vkCloseCpuCard(), 0);
}

// pcscd stops while a PC/SC card is current: the connection has gone with it,
// so the card closes, other readers open, and PC/SC readers work again once
// the service is back.
TEST_F(Connections, ServiceStopClosesTheCardAndRestartRecovers) {
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    Bench().StopService();
    EXPECT_EQ(vkCloseCpuCard(), 0);
    EXPECT_EQ(vkCloseCpuCard(), kCardNotOpen);
    {
        const test::ScopedSimDrivers drivers(
            "[VeskaReader]\nKM4101 = " + test::Fixture("card300.ini") + "\n");
        ASSERT_EQ(vkOpenCpuCard(VK_READER_KM410, 1), 0);
        EXPECT_EQ(vkCloseCpuCard(), 0);
    }
    EXPECT_NE(vkOpenCpuCard(VK_READER_PCSC, 1), 0);  // no service
    std::string error;
    ASSERT_TRUE(Bench().RestartService(&error)) << error;
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    unsigned char random[8];
    EXPECT_EQ(vkGetRandNum(random, sizeof random), 0);
    EXPECT_EQ(vkCloseCpuCard(), 0);
}

TEST_F(Connections, RemovedCardMakesCardOperationsFail) {
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    ASSERT_TRUE(Bench().Remove(0));
    unsigned char random[8];
    EXPECT_NE(vkGetRandNum(random, sizeof random), 0);
    EXPECT_EQ(vkCloseCpuCard(), 0);
    ASSERT_TRUE(Bench().Reinsert(0));
}

}  // namespace
