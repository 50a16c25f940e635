// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "card/AtrInfo.h"
#include "common/ErrorCodes.h"

namespace {

using vk::AtrInfo;
using Bytes = std::vector<std::uint8_t>;
namespace err = vk::err;

// TS T0=7E TA1 TB1 TC1, then 14 historical bytes whose bytes 8..13 are given.
Bytes CosAtr(std::uint8_t ts, const Bytes& h8to13, std::uint8_t t0 = 0x7E) {
    Bytes atr = {ts, t0, 0x11, 0x00, 0x00, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    for (std::uint8_t byte : h8to13) atr.push_back(byte);
    if (t0 == 0x7F) atr.push_back(0x00);
    return atr;
}

const Bytes kCos10 = {'C', 'O', 'S', '1', '.', '0'};

struct TypeCase {
    std::string name;
    Bytes atr;
    int cardType;
    int qfobMark;
};

TEST(AtrInfo, CardTypeFromHistoricalBytes) {
    const std::vector<TypeCase> cases = {
        {"cos300", CosAtr(0x3B, kCos10), 300, 0},
        {"inverseConvention", CosAtr(0x3F, kCos10), 100, 0},
        {"card400", CosAtr(0x3B, {0x63, 0x43, 0x04, 0x00, 0x01, 0x04}), 400, 0},
        {"card400WrongLast", CosAtr(0x3B, {0x63, 0x43, 0x04, 0x00, 0x01, 0x05}), 100, 0},
        {"token950", CosAtr(0x3B, {0x47, 0x50, 0x04, 0x00, 0x09, 0x05}), 600, 1},
        {"token900", CosAtr(0x3B, {0x47, 0x50, 0x04, 0x00, 0x03, 0x05}), 600, 0},
        {"token600OtherMark", CosAtr(0x3B, {0x47, 0x50, 0x04, 0x00, 0x0B, 0x05}), 100, 1},
        {"card700", CosAtr(0x3B, {0x00, 'O', 'S', '1', '.', '0'}), 700, 0},
        {"card50", CosAtr(0x3B, {0x46, 0x46, 0x01, 0x00, 0x08, 0x01}), 50, 0},
        {"fifteenHistorical", CosAtr(0x3B, kCos10, 0x7F), 100, 0},
        {"noHistorical", {0x3B, 0x00}, 100, 0},
        {"shortPcscAtr", {0x3B, 0x02, 0x14, 0x50}, 100, 0},
    };
    for (const TypeCase& c : cases) {
        AtrInfo info;
        ASSERT_EQ(info.Parse(c.atr.data(), static_cast<unsigned>(c.atr.size())), err::kOk)
            << c.name;
        EXPECT_EQ(info.GetCardType(), c.cardType) << c.name;
        EXPECT_EQ(info.HasQFobMark(), c.qfobMark) << c.name;
        EXPECT_EQ(info.AtrLength(), c.atr.size()) << c.name;
    }
}

TEST(AtrInfo, ProtocolFollowsTheLastTd) {
    const Bytes noTd = {0x3B, 0x00};
    const Bytes tdT1 = {0x3B, 0x80, 0x01};
    const Bytes tdT1ThenT0 = {0x3B, 0x80, 0x81, 0x00};
    struct {
        const Bytes* atr;
        int protocol;
    } cases[] = {{&noTd, 1}, {&tdT1, 2}, {&tdT1ThenT0, 1}};
    for (const auto& c : cases) {
        AtrInfo info;
        ASSERT_EQ(info.Parse(c.atr->data(), static_cast<unsigned>(c.atr->size())), err::kOk);
        EXPECT_EQ(info.Protocol(), c.protocol);
    }
}

TEST(AtrInfo, MalformedAtrsAreRefusedAndChangeNothing) {
    Bytes tooLong(49, 0x00);
    tooLong[0] = 0x3B;
    Bytes tdChainPastEnd = {0x3B, 0x80};
    Bytes historicalPastEnd = {0x3B, 0x0F, 0x01, 0x02};
    Bytes interfacePastEnd = {0x3B, 0x70, 0x11};
    Bytes endlessTdChain = {0x3B, 0x80};
    for (int i = 0; i < 30; ++i) endlessTdChain.push_back(0x80);
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"tooLong", tooLong},
        {"tdChainPastEnd", tdChainPastEnd},
        {"historicalPastEnd", historicalPastEnd},
        {"interfacePastEnd", interfacePastEnd},
        {"moreThanTwentyInterfaceBytes", endlessTdChain},
        {"onlyTs", {0x3B}},
    };
    for (const auto& [name, atr] : cases) {
        AtrInfo info;
        EXPECT_EQ(info.Parse(atr.data(), static_cast<unsigned>(atr.size())), err::kCardBadArgument)
            << name;
        EXPECT_EQ(info.GetCardType(), vk::kCardTypeUnparsed) << name;
    }
    AtrInfo info;
    const std::uint8_t one = 0x3B;
    EXPECT_EQ(info.Parse(nullptr, 4), err::kCardBadArgument);
    EXPECT_EQ(info.Parse(&one, 0), err::kCardBadArgument);
}

TEST(AtrInfo, CardIdentifierByCardType) {
    std::uint8_t id[10] = {};
    int length = sizeof id;
    AtrInfo unparsed;
    EXPECT_EQ(unparsed.GetCardIdentifier(id, &length), err::kUnknownCard);

    AtrInfo cos300;
    const Bytes atr300 = CosAtr(0x3B, kCos10);
    ASSERT_EQ(cos300.Parse(atr300.data(), static_cast<unsigned>(atr300.size())), err::kOk);
    ASSERT_EQ(cos300.GetCardIdentifier(id, &length), err::kOk);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(Bytes(id, id + 8), Bytes(atr300.begin() + 4, atr300.begin() + 12));

    AtrInfo token;
    const Bytes atr600 = CosAtr(0x3B, {0x47, 0x50, 0x04, 0x00, 0x09, 0x05});
    ASSERT_EQ(token.Parse(atr600.data(), static_cast<unsigned>(atr600.size())), err::kOk);
    length = sizeof id;
    ASSERT_EQ(token.GetCardIdentifier(id, &length), err::kOk);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(Bytes(id, id + 8), Bytes(atr600.begin() + 5, atr600.begin() + 13));

    const Bytes generic69 = {0x3B, 0x69, 0x00, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    AtrInfo genericT69;
    ASSERT_EQ(genericT69.Parse(generic69.data(), static_cast<unsigned>(generic69.size())),
              err::kOk);
    length = sizeof id;
    ASSERT_EQ(genericT69.GetCardIdentifier(id, &length), err::kOk);
    EXPECT_EQ(length, 9);
    EXPECT_EQ(Bytes(id, id + 9), Bytes(generic69.begin() + 4, generic69.end()));

    // A short ATR reads zero bytes past its end, never past the field.
    const Bytes shortGeneric = {0x3B, 0x02, 0x14, 0x50};
    AtrInfo generic;
    ASSERT_EQ(generic.Parse(shortGeneric.data(), 4), err::kOk);
    length = sizeof id;
    ASSERT_EQ(generic.GetCardIdentifier(id, &length), err::kOk);
    EXPECT_EQ(Bytes(id, id + 9), Bytes(9, 0));

    EXPECT_EQ(generic.GetCardIdentifier(nullptr, &length), err::kCardBadArgument);
    for (int tooSmall : {-1, 0, 8}) {  // the generic identifier needs 9 bytes
        std::uint8_t guarded[10] = {};
        EXPECT_EQ(generic.GetCardIdentifier(guarded, &tooSmall), err::kCardBadArgument);
        EXPECT_EQ(Bytes(guarded, guarded + 10), Bytes(10, 0)) << "capacity " << tooSmall;
    }
    int seven = 7;  // the 300 family's identifier needs 8
    EXPECT_EQ(cos300.GetCardIdentifier(id, &seven), err::kCardBadArgument);
    int eight = 8;
    EXPECT_EQ(cos300.GetCardIdentifier(id, &eight), err::kOk);
}

}  // namespace
