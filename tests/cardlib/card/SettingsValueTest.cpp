// SPDX-License-Identifier: Apache-2.0
// Card objects over a scripted transport with a settings value of the test's
// own: the built-in PIN and the PIN-change master key come from the value the
// card was opened with, not from a settings file. The secured PIN change is
// recomputed with OpenSSL's DES.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CardTestSupport.h"
#include "card/CardFactory.h"
#include "card/CardSettings.h"
#include "card/CardTransport.h"
#include "common/ErrorCodes.h"
#include "platform/SecretBuffer.h"

namespace {

using cardtest::Bytes;
using cardtest::DesEcbEncrypt;
using cardtest::FromHex;
using cardtest::ToHex;
namespace err = vk::err;

// Answers each command with the next answer of the script (data followed by
// the status word, which the exchange returns) and keeps every command it
// was given.
class ScriptedTransport : public vk::CardTransport {
  public:
    explicit ScriptedTransport(std::vector<Bytes> answers) : answers_(std::move(answers)) {}

    int Exchange(std::int32_t, const std::uint8_t* apdu, int apduLen, std::uint8_t* response,
                 unsigned* responseLen) override {
        commands_.emplace_back(apdu, apdu + apduLen);
        if (next_ == answers_.size()) return err::kApduSend;
        const Bytes& answer = answers_[next_++];
        const std::size_t dataLength = answer.size() - 2;
        if (dataLength > *responseLen) return err::kBufferTooSmall;
        std::memcpy(response, answer.data(), dataLength);
        *responseLen = static_cast<unsigned>(dataLength);
        return answer[dataLength] << 8 | answer[dataLength + 1];
    }

    const std::vector<Bytes>& Commands() const { return commands_; }

  private:
    std::vector<Bytes> answers_;
    std::size_t next_ = 0;
    std::vector<Bytes> commands_;
};

const Bytes kAtr300 = FromHex("3B7E1100008680000310000001434F53312E30");
const Bytes kSuccess = FromHex("9000");
constexpr char kMasterKey[] = "0123456789ABCDEF";
constexpr char kOldPin[] = "11111111";
constexpr char kNewPin[] = "22222222";

std::unique_ptr<vk::CosCard> CardOf(int cardType, vk::CardTransport& transport,
                                    const vk::CardSettings& settings) {
    return vk::CreateCardObject(cardType, transport, 1, kAtr300.data(),
                                static_cast<unsigned>(kAtr300.size()), settings);
}

TEST(CardSettingsValue, TheBuiltInPinIsTheValuesNotTheFiles) {
    const struct {
        int cardType;
        const char* verifyHeader;
    } cases[] = {{300, "0020008A08"}, {400, "0020008A08"}, {100, "0020000408"}};
    for (const auto& c : cases) {
        ScriptedTransport transport({kSuccess});
        const auto card =
            CardOf(c.cardType, transport, vk::CardSettings::FromTexts("87654321", ""));
        ASSERT_EQ(card->CheckCard(), err::kOk) << c.cardType;
        ASSERT_EQ(transport.Commands().size(), 1u);
        EXPECT_EQ(ToHex(transport.Commands()[0]), std::string(c.verifyHeader) + "3837363534333231")
            << c.cardType;
    }
}

// An unusable setting is its code, answered before anything reaches the card.
TEST(CardSettingsValue, UnusableSettingsAnswer50110AndSendNothing) {
    const struct {
        const char* builtInPin;
        const char* masterKey;
        bool checkCard;  // else the PIN change
    } cases[] = {
        {"1234567", kMasterKey, true},
        {"", kMasterKey, true},
        {"87654321", "", false},
        {"87654321", "0123456789ABCDE", false},
        {"87654321", "0123456789ABCDEG", false},
        {"87654321", "0123456789ABCDEF0", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.builtInPin) + " / " + c.masterKey);
        ScriptedTransport transport({kSuccess, kSuccess, kSuccess});
        const auto card =
            CardOf(300, transport, vk::CardSettings::FromTexts(c.builtInPin, c.masterKey));
        const int result = c.checkCard
                               ? card->CheckCard()
                               : card->ChangePin(reinterpret_cast<const std::uint8_t*>(kOldPin),
                                                 reinterpret_cast<const std::uint8_t*>(kNewPin));
        EXPECT_EQ(result, err::kIniFile);
        EXPECT_TRUE(transport.Commands().empty());
    }
}

// The secured command as the card checks it: card key = DES(master key, first
// 8 bytes of the card identifier), session key = DES(card key, challenge),
// data field 10 || old || new || 80 padded and enciphered (ECB), MAC the last
// DES-CBC block over header and field with 80 00.. padding, first 4 bytes.
Bytes ExpectedSecuredChange(const Bytes& seed, const Bytes& challenge) {
    const Bytes cardKey = DesEcbEncrypt(FromHex(kMasterKey), seed);
    const Bytes sessionKey = DesEcbEncrypt(cardKey, challenge);
    Bytes field(24, 0x00);
    field[0] = 0x10;
    std::copy(kOldPin, kOldPin + 8, field.begin() + 1);
    std::copy(kNewPin, kNewPin + 8, field.begin() + 9);
    field[17] = 0x80;
    Bytes command = FromHex("845E01821C");
    const Bytes enciphered = DesEcbEncrypt(sessionKey, field);
    command.insert(command.end(), enciphered.begin(), enciphered.end());
    Bytes padded = command;
    padded.push_back(0x80);
    padded.resize((padded.size() + 7) / 8 * 8, 0x00);
    Bytes chain(8, 0x00);
    for (std::size_t at = 0; at < padded.size(); at += 8) {
        for (std::size_t i = 0; i < 8; ++i) chain[i] ^= padded[at + i];
        chain = DesEcbEncrypt(sessionKey, chain);
    }
    command.insert(command.end(), chain.begin(), chain.begin() + 4);
    return command;
}

TEST(CardSettingsValue, TheSecuredPinChangeIsKeyedByTheValuesMasterKey) {
    const Bytes challenge = FromHex("A1B2C3D4E5F60718");
    Bytes challengeAnswer = challenge;
    challengeAnswer.insert(challengeAnswer.end(), kSuccess.begin(), kSuccess.end());
    ScriptedTransport transport({kSuccess, challengeAnswer, kSuccess});
    const auto card = CardOf(300, transport, vk::CardSettings::FromTexts("87654321", kMasterKey));
    std::uint8_t id[12] = {};
    int idLength = 10;
    ASSERT_EQ(card->Atr().GetCardIdentifier(id, &idLength), err::kOk);
    ASSERT_GE(idLength, 8);

    EXPECT_EQ(card->ChangePin(reinterpret_cast<const std::uint8_t*>(kOldPin),
                              reinterpret_cast<const std::uint8_t*>(kNewPin)),
              err::kOk);
    ASSERT_EQ(transport.Commands().size(), 3u);
    EXPECT_EQ(ToHex(transport.Commands()[0]), "0020008A083837363534333231");
    EXPECT_EQ(ToHex(transport.Commands()[1]), "0084000008");
    EXPECT_EQ(ToHex(transport.Commands()[2]),
              ToHex(ExpectedSecuredChange(Bytes(id, id + 8), challenge)));
}

// Each card object keeps a copy of the value it was made with.
TEST(CardSettingsValue, ACopyKeepsBothSecrets) {
    const vk::CardSettings original = vk::CardSettings::FromTexts("87654321", kMasterKey);
    const vk::CardSettings copy(original);
    platform::SecretBytes<vk::kBuiltInPinLength> pin;
    platform::SecretBytes<vk::kMasterKeyLength> key;
    ASSERT_EQ(copy.BuiltInPin(&pin), err::kOk);
    ASSERT_EQ(copy.PinChangeMasterKey(&key), err::kOk);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(pin.data()), pin.size()), "87654321");
    EXPECT_EQ(ToHex(key.data(), key.size()), kMasterKey);
}

}  // namespace
