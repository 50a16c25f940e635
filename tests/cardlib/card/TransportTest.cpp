// SPDX-License-Identifier: Apache-2.0
// The APDU transport without a card: hex conversion, the ways parameters go
// into commands, the results of a card object attached to no reader, the
// status-word rules and the choice of card class.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <typeinfo>

#include "CardTestSupport.h"
#include "card/Card.h"
#include "card/CardFactory.h"
#include "card/CardSettings.h"
#include "card/CommandApdu.h"
#include "card/CosCard300.h"
#include "card/CosCardGeneric.h"
#include "card/StatusWords.h"
#include "common/ErrorCodes.h"
#include "platform/Pcsc.h"
#include "readers/ReaderManager.h"

namespace {

namespace err = vk::err;
using cardtest::Bytes;
using cardtest::FromHex;
using cardtest::ToHex;

struct HexCase {
    const char* text;
    const char* bytes;  // hex of the converted bytes
    std::uint32_t length;
};

TEST(HexToBytes, ConvertsPairsInPlace) {
    const HexCase cases[] = {
        {"00A4000002", "00A4000002", 5},
        {"00a4000002", "00A4000002", 5},  // lower case gives the same bytes
        {"0020008A083930383135303930", "0020008A083930383135303930", 13},
        {"fF", "FF", 1},
        {"0084000", "008400", 3},  // the odd last digit is not counted
    };
    for (const HexCase& c : cases) {
        char text[600] = {};
        std::strcpy(text, c.text);
        std::uint32_t length = 0;
        ASSERT_EQ(vk::Card::HexToBytes(text, &length), err::kOk) << c.text;
        EXPECT_EQ(length, c.length) << c.text;
        EXPECT_EQ(ToHex(reinterpret_cast<std::uint8_t*>(text), length), c.bytes) << c.text;
    }
}

TEST(HexToBytes, WritesANulBehindTheBytes) {
    char text[] = "41424344";
    std::uint32_t length = 0;
    ASSERT_EQ(vk::Card::HexToBytes(text, &length), err::kOk);
    EXPECT_STREQ(text, "ABCD");
}

TEST(HexToBytes, RefusesWhatCannotBeAByteString) {
    char empty[] = "";
    char text[] = "00";
    std::uint32_t length = 0;
    EXPECT_EQ(vk::Card::HexToBytes(nullptr, &length), err::kCardBadArgument);
    EXPECT_EQ(vk::Card::HexToBytes(text, nullptr), err::kCardBadArgument);
    EXPECT_EQ(vk::Card::HexToBytes(empty, &length), err::kCardBadArgument);
    // More than 255 bytes do not fit the one-byte length of a command.
    std::string longest(510, 'A');
    std::string tooLong(512, 'A');
    EXPECT_EQ(vk::Card::HexToBytes(longest.data(), &length), err::kOk);
    EXPECT_EQ(length, 255u);
    EXPECT_EQ(vk::Card::HexToBytes(tooLong.data(), &length), err::kCardBadArgument);
}

// The five ways parameters reach a command.
TEST(CommandBuilding, DataBehindTheHeader) {
    vk::CommandApdu command;
    ASSERT_EQ(command.FromTemplate("80C2001114"), err::kOk);
    const Bytes digest = FromHex("000102030405060708090A0B0C0D0E0F10111213");
    ASSERT_EQ(command.Append(digest.data(), static_cast<std::uint32_t>(digest.size())), err::kOk);
    EXPECT_EQ(ToHex(command.Bytes(), command.Length()),
              "80C2001114000102030405060708090A0B0C0D0E0F10111213");
}

TEST(CommandBuilding, LeAsADataByte) {
    vk::CommandApdu command;
    ASSERT_EQ(command.FromTemplate("00B00001"), err::kOk);
    const std::uint8_t le = 20;
    ASSERT_EQ(command.Append(&le, 1), err::kOk);
    EXPECT_EQ(ToHex(command.Bytes(), command.Length()), "00B0000114");
}

TEST(CommandBuilding, FileIdentifierAppendedAsText) {
    EXPECT_STREQ(vk::CommandText::WithFileId("00A4000002", 0x100D).c_str(), "00A4000002100d");
    EXPECT_STREQ(vk::CommandText::WithFileId("00A4000002", 0x0001).c_str(), "00A40000020001");
    vk::CommandApdu command;
    ASSERT_EQ(command.FromTemplate(vk::CommandText::WithFileId("00A4000002", 0x100D).c_str()),
              err::kOk);
    EXPECT_EQ(ToHex(command.Bytes(), command.Length()), "00A4000002100D");
}

TEST(CommandBuilding, P3PrintedIntoTheText) {
    EXPECT_STREQ(vk::CommandText::WithP3("0020008208", 6).c_str(), "0020008206");
    EXPECT_STREQ(vk::CommandText::WithP3("0020000108", 250).c_str(), "00200001fa");
    // Text behind P3 ends there.
    EXPECT_STREQ(vk::CommandText::WithP3("00200082080102", 8).c_str(), "0020008208");
    EXPECT_TRUE(vk::CommandText::WithP3("002000", 8).empty());
}

TEST(CommandBuilding, HeaderBytesPatchedAfterConversion) {
    vk::CommandApdu command;
    ASSERT_EQ(command.FromTemplate("00B0000080"), err::kOk);
    command.PatchHeader(0x03, 0x00, 0x14);
    EXPECT_EQ(ToHex(command.Bytes(), command.Length()), "00B0030014");
}

TEST(CommandBuilding, BuiltInPinTemplateCarriesThePinAsHexText) {
    const Bytes pin = cardtest::FromText("90815090");
    EXPECT_STREQ(vk::CommandText::WithHexData("0020008A08", pin.data(), pin.size()).c_str(),
                 "0020008A083930383135303930");
}

TEST(CommandBuilding, CommandsStayWithin255Bytes) {
    vk::CommandApdu command;
    ASSERT_EQ(command.FromTemplate("0020008200"), err::kOk);
    const Bytes data(250, 0x31);
    EXPECT_EQ(command.Append(data.data(), 250), err::kOk);
    EXPECT_EQ(command.Length(), 255);
    EXPECT_EQ(command.Append(data.data(), 1), err::kCardBadArgument);
    EXPECT_EQ(command.FromTemplate(nullptr), err::kCardBadArgument);
    EXPECT_EQ(command.FromTemplate(""), err::kCardBadArgument);
    EXPECT_EQ(command.FromTemplate(std::string(256, '0').c_str()), err::kCardBadArgument);
}

class Unattached : public ::testing::Test {
  protected:
    vk::ScardContextHolder readerContext{platform::SystemPcsc()};
    vk::ReaderList openReaders;
    vk::ScardContextHolder enumerationContext{platform::SystemPcsc()};
    vk::ReaderManager manager{readerContext, openReaders, enumerationContext};
    const vk::CardSettings kSettings = vk::CardSettings::FromTexts(vk::kDefaultBuiltInPin, "");
};

TEST_F(Unattached, NoCommandLeavesWithoutACardHandle) {
    vk::Card card(manager);
    const std::uint8_t command[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    std::uint8_t response[200];
    std::uint8_t responseLength = sizeof response;
    EXPECT_EQ(card.Transmit(5, command, &responseLength, response), err::kNoCardHandle);
    EXPECT_EQ(card.SendApdu("0084000008", response, &responseLength, nullptr, 0),
              err::kNoCardHandle);
    EXPECT_EQ(card.SendApduNoResponse("0084000008", nullptr, 0), err::kNoCardHandle);
    EXPECT_EQ(card.GetRandom(response, 8), err::kCardBadArgument);
}

TEST_F(Unattached, TransmitChecksItsArgumentsBeforeTheReaderLayer) {
    const std::uint8_t atr[] = {0x3B, 0x69, 0x00, 0x00, 0x56, 0x4B, 0x47,
                                0x00, 0x10, 0x00, 0x00, 0x00, 0x05};
    vk::Card card(manager, 4711, atr, sizeof atr);  // a handle no reader has
    const std::uint8_t command[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
    std::uint8_t response[200];
    std::uint8_t capacity = sizeof response;
    std::uint8_t noCapacity = 0;
    EXPECT_EQ(card.Transmit(0, command, &capacity, response), err::kCardBadArgument);
    EXPECT_EQ(card.Transmit(5, nullptr, &capacity, response), err::kCardBadArgument);
    EXPECT_EQ(card.Transmit(5, command, nullptr, response), err::kCardBadArgument);
    EXPECT_EQ(card.Transmit(5, command, &capacity, nullptr), err::kCardBadArgument);
    EXPECT_EQ(card.Transmit(5, command, &noCapacity, response), err::kCardBadArgument);
    // Arguments in order: the reader layer answers, and its code passes up.
    EXPECT_EQ(card.Transmit(5, command, &capacity, response), err::kUnknownReader);
    EXPECT_EQ(card.SendApdu("0084000008", response, &capacity, nullptr, 0), err::kUnknownReader);
    EXPECT_EQ(card.SendApdu(nullptr, response, &capacity, nullptr, 0), err::kCardBadArgument);
    EXPECT_EQ(card.SendApdu("", response, &capacity, nullptr, 0), err::kCardBadArgument);
    const Bytes tooMuch(251, 0);
    EXPECT_EQ(card.SendApduNoResponse("0020008208", tooMuch.data(), 251), err::kCardBadArgument);
}

struct DefaultCase {
    const char* name;
    int (*operation)(vk::CosCard& card);
    int expected;
};

std::uint8_t buffer[256];
std::uint32_t bufferLength = sizeof buffer;
const std::uint8_t kPin[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};

// A temporary card object supports no card operation; the symmetric ones are
// unsupported everywhere.
TEST_F(Unattached, TemporaryObjectAnswersTheDefaults) {
    const DefaultCase cases[] = {
        {"VerifyBuiltInPin", [](vk::CosCard& c) { return c.VerifyBuiltInPin(); },
         err::kCardInvalid},
        {"CheckCard", [](vk::CosCard& c) { return c.CheckCard(); }, err::kCardInvalid},
        {"ChangePin", [](vk::CosCard& c) { return c.ChangePin(kPin, kPin); }, err::kCardInvalid},
        {"SendSecure", [](vk::CosCard& c) { return c.SendSecure("845E018210", kPin, kPin, 8); },
         err::kCardInvalid},
        {"ReadCertId", [](vk::CosCard& c) { return c.ReadCertId(buffer, &bufferLength); },
         err::kCardInvalid},
        {"GetCardInfo", [](vk::CosCard& c) { return c.GetCardInfo(buffer, &bufferLength); },
         err::kCardInvalid},
        {"SignHash",
         [](vk::CosCard& c) { return c.SignHash(buffer, 20, buffer, &bufferLength, kPin); },
         err::kCardInvalid},
        {"PrivateKeyOperation",
         [](vk::CosCard& c) {
             return c.PrivateKeyOperation(2, buffer, 128, buffer, &bufferLength);
         },
         err::kCardInvalid},
        {"PrivateKeyDecrypt",
         [](vk::CosCard& c) { return c.PrivateKeyDecrypt(buffer, 128, buffer, &bufferLength); },
         err::kCardInvalid},
        {"SymEncrypt", [](vk::CosCard& c) { return c.SymEncrypt(kPin, buffer, buffer, 16); },
         err::kNotSupported},
        {"SymDecrypt", [](vk::CosCard& c) { return c.SymDecrypt(kPin, buffer, buffer, 16); },
         err::kNotSupported},
        {"ReadSigningCert", [](vk::CosCard& c) { return c.ReadSigningCert(buffer, &bufferLength); },
         err::kCardBadArgument},  // no card handle
    };
    vk::CosCard card(manager);
    for (const DefaultCase& c : cases) {
        bufferLength = sizeof buffer;
        EXPECT_EQ(c.operation(card), c.expected) << c.name;
    }
}

TEST_F(Unattached, SymmetricOperationsAreUnsupportedInEveryClass) {
    for (int type : {300, 400, 600, 100}) {
        auto card = vk::CreateCardObject(type, manager, 0, nullptr, 0, kSettings);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->SymEncrypt(kPin, buffer, buffer, 16), err::kNotSupported) << type;
        EXPECT_EQ(card->SymDecrypt(kPin, buffer, buffer, 16), err::kNotSupported) << type;
    }
}

TEST_F(Unattached, CardTypeChoosesTheClass) {
    const struct {
        int cardType;
        const std::type_info& cardClass;
    } cases[] = {{300, typeid(vk::CosCard300)},    {400, typeid(vk::CosCard400)},
                 {600, typeid(vk::CosCard600)},    {700, typeid(vk::CosCardGeneric)},
                 {50, typeid(vk::CosCardGeneric)}, {100, typeid(vk::CosCardGeneric)},
                 {10, typeid(vk::CosCardGeneric)}, {12345, typeid(vk::CosCardGeneric)}};
    for (const auto& c : cases) {
        auto card = vk::CreateCardObject(c.cardType, manager, 0, nullptr, 0, kSettings);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(typeid(*card), c.cardClass) << c.cardType;
    }
}

TEST_F(Unattached, CardIdOfThe600ComesFromTheAtr) {
    const Bytes atr = FromHex("3B 7E 11 00 00 86 80 00 06 10 00 00 03 47 50 04 00 09 05");
    vk::CosCard600 card(manager, 0, atr.data(), static_cast<unsigned>(atr.size()), kSettings);
    ASSERT_EQ(card.CardIdLength(), 8);
    EXPECT_EQ(ToHex(card.CardId(), 8), "8680000610000003");  // historical bytes 0..7
    vk::CosCard600 unparsed(manager, 0, nullptr, 0, kSettings);
    EXPECT_EQ(unparsed.CardIdLength(), 10);
}

TEST_F(Unattached, UnusableBuiltInPinSettingIsAConfigurationError) {
    for (const char* pin : {"1234", "123456789", ""}) {
        auto card = vk::CreateCardObject(300, manager, 4711, nullptr, 0,
                                         vk::CardSettings::FromTexts(pin, ""));
        EXPECT_EQ(card->CheckCard(), err::kIniFile) << pin;
    }
}

TEST(StatusRules, FirstMatchingRuleGivesTheCode) {
    const vk::StatusRule rules[] = {
        {0x9000, vk::kWholeWord, 1},
        {0x6100, vk::kSw1Only, 2},
        {0x63C0, vk::kAllButLowNibble, 500, true},
        {0, vk::kAnyResult, 700, true},
    };
    const struct {
        int result;
        int code;
    } cases[] = {
        {0x9000, 1},   {0x6110, 2},   {0x61FF, 2},
        {0x63C2, 502}, {0x63CF, 509},                // retry counts above 9 are capped
        {0x6A80, 700}, {0x6A8F, 709}, {50130, 702},  // error codes reach only the last rule
        {0x9001, 701}};
    for (const auto& c : cases) {
        EXPECT_EQ(vk::MapStatus(c.result, rules), c.code) << std::hex << c.result;
    }
    const vk::StatusRule withoutCatchAll[] = {{0x9000, vk::kWholeWord, 0}};
    EXPECT_EQ(vk::MapStatus(50130, withoutCatchAll), 50130);
}

}  // namespace
