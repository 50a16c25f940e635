// SPDX-License-Identifier: Apache-2.0
// The built-in and the user PIN: VERIFY, the retry counter, and the PIN
// change, plain on the generic card and under secure messaging on the 300
// family.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>

#include "CardSteps.h"
#include "TestCardProfile.h"
#include "emulator/DesCipher.h"
#include "platform/HexText.h"
#include "support/OpenSslHandles.h"

namespace emu {
namespace {

using namespace emu::test;

// Eight bytes of text padded with 00 bytes, as the host sends a PIN field.
std::vector<uint8_t> PinField(const std::string& pin) {
    std::vector<uint8_t> field(pin.begin(), pin.end());
    field.resize(8, 0);
    return field;
}

std::string PinFieldHex(const std::string& pin) { return platform::ToHex(PinField(pin)); }

std::unique_ptr<CardEmulator> MakeCard(const TestCardProfile& profile) {
    auto card = profile.MakeCard();
    EXPECT_NE(card, nullptr);
    return card;
}

class UserPin : public testing::TestWithParam<CardFamily> {
  protected:
    std::string Verify(const std::string& pinHex) const {
        return VerifyCommand(LayoutOf(GetParam()).userReference, pinHex);
    }
    std::string Right() const { return Verify(HexOf("1234567")); }
    std::string Wrong() const { return Verify(HexOf("7654321")); }

    TestCardProfile profile_{GetParam()};
};

TEST_P(UserPin, CountsWrongTriesAndStaysBlocked) {
    const Scenario scenarios[] = {
        {"three wrong tries block the PIN, a reset does not free it",
         {Cmd(Wrong(), "63C2"), Cmd(Wrong(), "63C1"), Cmd(Wrong(), "6983"), Cmd(Right(), "6983"),
          Cmd(Wrong(), "6983"), Reset(), Cmd(Right(), "6983")}},
        {"a right PIN fills the counter again",
         {Cmd(Wrong(), "63C2"), Cmd(Right(), "9000"), Cmd(Wrong(), "63C2"), Cmd(Wrong(), "63C1"),
          Cmd(Right(), "9000"), Cmd(Wrong(), "63C2")}},
        {"the counter survives a reset",
         {Cmd(Wrong(), "63C2"), Reset(), Cmd(Wrong(), "63C1"), Reset(), Cmd(Right(), "9000")}},
    };
    for (const Scenario& scenario : scenarios) {
        auto card = MakeCard(profile_);
        RunSteps(*card, scenario);
    }
}

TEST_P(UserPin, RefusesOtherReferencesAndShapes) {
    const CardLayout& layout = LayoutOf(GetParam());
    const uint8_t otherFamilysReference = layout.userReference == 0x82 ? 0x01 : 0x82;
    const Scenario scenario = {
        "shapes",
        {Cmd(VerifyCommand(0x83, HexOf("1234567")), "6A88"),
         Cmd(VerifyCommand(otherFamilysReference, HexOf("1234567")), "6A88"),
         Cmd("00200100" + Hex8(7) + HexOf("1234567"), "6A86"),
         Cmd("002000" + Hex8(layout.userReference) + "00", "6700"),
         Cmd("802000" + Hex8(layout.userReference) + "07" + HexOf("1234567"), "6E00"),
         // None of them cost a try.
         Cmd(Wrong(), "63C2")}};
    auto card = MakeCard(profile_);
    RunSteps(*card, scenario);
}

struct PinFormCase {
    const char* what;
    std::string presented;  // hex
    bool accepted;
};

// The card holds "1234567": a presented PIN matches when it is that PIN
// followed by nothing but 00 bytes.
TEST_P(UserPin, AcceptsThePinFollowedOnlyByZeroBytes) {
    const PinFormCase cases[] = {
        {"as it is", HexOf("1234567"), true},
        {"with the NUL of an 8-byte field", HexOf("1234567") + "00", true},
        {"with more zero bytes", HexOf("1234567") + "000000", true},
        {"cut short", HexOf("123456"), false},
        {"with another byte behind", HexOf("12345678"), false},
        {"with a byte behind the NUL", HexOf("1234567") + "0038", false},
        {"a single zero byte", "00", false},
        {"one character off", HexOf("1234568") + "00", false},
    };
    for (const PinFormCase& c : cases) {
        auto card = MakeCard(profile_);
        EXPECT_EQ(Exchange(*card, Verify(c.presented)), c.accepted ? "9000" : "63C2") << c.what;
    }
}

TEST_P(UserPin, AbsentFromAnUnpersonalisedCard) {
    TestCardProfile noUserPin(GetParam(), {.userPin = ""});
    auto card = MakeCard(noUserPin);
    EXPECT_EQ(Exchange(*card, Right()), "6A88");
}

INSTANTIATE_TEST_SUITE_P(Families, UserPin, testing::ValuesIn(AllFamilies()),
                         [](const auto& family) { return FamilyTestName(family.param); });

// ---- plain PIN change (generic card) ----

std::string PlainChange(const std::string& oldPin, const std::string& newPin) {
    return "8024000110" + PinFieldHex(oldPin) + PinFieldHex(newPin);
}

std::string GenericVerify(const std::string& pin) { return VerifyCommand(0x01, HexOf(pin)); }

TEST(PlainPinChange, ReplacesThePinWhenTheOldOneIsRight) {
    TestCardProfile profile(CardFamily::Generic);
    const Scenario scenarios[] = {
        {"changed",
         {Cmd(PlainChange("1234567", "abc"), "9000"), Cmd(GenericVerify("abc"), "9000"),
          Cmd(GenericVerify("1234567"), "63C2"), Reset(), Cmd(GenericVerify("abc"), "9000")}},
        {"a new PIN of 8 characters",
         {Cmd(PlainChange("1234567", "87654321"), "9000"), Cmd(GenericVerify("87654321"), "9000")}},
        {"a wrong old PIN counts on the PIN's own counter",
         {Cmd(GenericVerify("7654321"), "63C2"), Cmd(PlainChange("7654321", "abc"), "63C1"),
          Cmd(PlainChange("7654321", "abc"), "6983"), Cmd(PlainChange("1234567", "abc"), "6983"),
          Cmd(GenericVerify("1234567"), "6983")}},
        {"a right old PIN fills the counter",
         {Cmd(PlainChange("7654321", "abc"), "63C2"), Cmd(PlainChange("1234567", "abc"), "9000"),
          Cmd(GenericVerify("7654321"), "63C2")}},
        {"an empty new PIN is refused without costing a try",
         {Cmd(PlainChange("1234567", ""), "6A80"), Cmd(PlainChange("7654321", ""), "6A80"),
          Cmd(GenericVerify("1234567"), "9000")}},
        {"shapes",
         {Cmd("802400010F" + PinFieldHex("1234567") + HexOf("abcdefg"), "6700"),
          Cmd("8024000210" + PinFieldHex("1234567") + PinFieldHex("abc"), "6A86"),
          Cmd("0024000110" + PinFieldHex("1234567") + PinFieldHex("abc"), "6E00"),
          Cmd(GenericVerify("1234567"), "9000")}},
    };
    for (const Scenario& scenario : scenarios) {
        auto card = MakeCard(profile);
        RunSteps(*card, scenario);
    }
}

// A PIN longer than 8 characters: the 8-byte old-PIN field holds its first
// 8 characters.
TEST(PlainPinChange, TakesTheFirstEightCharactersOfALongerPin) {
    TestCardProfile profile(CardFamily::Generic, {.userPin = "1234567890"});
    auto card = MakeCard(profile);
    EXPECT_EQ(Exchange(*card, GenericVerify("12345678")), "63C2");
    EXPECT_EQ(Exchange(*card, GenericVerify("1234567890")), "9000");
    EXPECT_EQ(Exchange(*card, PlainChange("12345678", "new")), "9000");
    EXPECT_EQ(Exchange(*card, GenericVerify("new")), "9000");
}

TEST(PlainPinChange, BelongsToTheGenericCardOnly) {
    TestCardProfile profile(CardFamily::Cos300);
    auto card = MakeCard(profile);
    EXPECT_EQ(Exchange(*card, PlainChange("1234567", "abc")), "6D00");
}

// ---- PIN change under secure messaging (300 family) ----

std::vector<uint8_t> DesEncipher(const std::vector<uint8_t>& key,
                                 const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out(data.size());
    EXPECT_TRUE(DesEcb(DesDirection::kEncipher, key.data(), data.data(), data.size(), out.data()));
    return out;
}

// CBC-MAC computed along another road than the card's: OpenSSL's CBC mode
// (two-key triple DES with K1 = K2) over the padded data, last block.
std::vector<uint8_t> CbcLastBlock(const std::vector<uint8_t>& key,
                                  const std::vector<uint8_t>& padded) {
    std::vector<uint8_t> doubled = key;
    doubled.insert(doubled.end(), key.begin(), key.end());
    const test_support::CipherPtr cipher(EVP_CIPHER_fetch(nullptr, "DES-EDE-CBC", nullptr));
    const test_support::CipherCtxPtr context(EVP_CIPHER_CTX_new());
    const uint8_t zeroIv[8] = {};
    std::vector<uint8_t> out(padded.size());
    int written = 0;
    EXPECT_EQ(EVP_EncryptInit_ex2(context.get(), cipher.get(), doubled.data(), zeroIv, nullptr), 1);
    EXPECT_EQ(EVP_CIPHER_CTX_set_padding(context.get(), 0), 1);
    EXPECT_EQ(EVP_EncryptUpdate(context.get(), out.data(), &written, padded.data(),
                                static_cast<int>(padded.size())),
              1);
    return std::vector<uint8_t>(out.end() - 8, out.end());
}

// Length byte, the data, then 80 and zero bytes to the end of the block
// (nothing when the length byte and the data fill whole blocks).
std::vector<uint8_t> BlockString(const std::vector<uint8_t>& data, uint8_t marker = 0x80) {
    std::vector<uint8_t> blocks = {static_cast<uint8_t>(data.size())};
    blocks.insert(blocks.end(), data.begin(), data.end());
    if (blocks.size() % 8 != 0) {
        blocks.push_back(marker);
        blocks.resize((blocks.size() + 7) / 8 * 8, 0);
    }
    return blocks;
}

struct SecuredCommandParts {
    std::vector<uint8_t> challenge;  // the first 8 bytes make the session key
    std::vector<uint8_t> blocks;     // plain block string
    bool spoilMac = false;
};

// 84 5E 01 82 P3, the enciphered blocks and the MAC.
std::vector<uint8_t> SecuredCommand(const SecuredCommandParts& parts) {
    const std::vector<uint8_t> cardKey = Bytes(kTestChangeKey);
    const std::vector<uint8_t> challenge(parts.challenge.begin(), parts.challenge.begin() + 8);
    const std::vector<uint8_t> sessionKey = DesEncipher(cardKey, challenge);
    const std::vector<uint8_t> enciphered = DesEncipher(sessionKey, parts.blocks);
    std::vector<uint8_t> command = {0x84, 0x5E, 0x01, 0x82,
                                    static_cast<uint8_t>(enciphered.size() + 4)};
    command.insert(command.end(), enciphered.begin(), enciphered.end());
    std::vector<uint8_t> padded = command;
    padded.push_back(0x80);
    padded.resize((padded.size() + 7) / 8 * 8, 0);
    std::vector<uint8_t> mac = CbcLastBlock(sessionKey, padded);
    if (parts.spoilMac) mac[3] ^= 0x01;
    command.insert(command.end(), mac.begin(), mac.begin() + 4);
    return command;
}

std::vector<uint8_t> PinChangeData(const std::string& oldPin, const std::string& newPin) {
    std::vector<uint8_t> data = PinField(oldPin);
    const std::vector<uint8_t> second = PinField(newPin);
    data.insert(data.end(), second.begin(), second.end());
    return data;
}

class SecuredPinChange : public testing::TestWithParam<CardFamily> {
  protected:
    std::vector<uint8_t> Challenge(CardEmulator& card, const char* le = "08") const {
        const std::string answer = Exchange(card, std::string("00840000") + le);
        EXPECT_TRUE(answer.size() > 4 && answer.substr(answer.size() - 4) == "9000") << answer;
        return answer.size() > 4 ? Bytes(answer.substr(0, answer.size() - 4))
                                 : std::vector<uint8_t>(8);
    }

    std::string Send(CardEmulator& card, const std::vector<uint8_t>& command) const {
        return platform::ToHex(card.Process(command.data(), command.size()));
    }

    // GET CHALLENGE, then the secured change.
    std::string Change(CardEmulator& card, const std::string& oldPin, const std::string& newPin,
                       bool spoilMac = false) const {
        const std::vector<uint8_t> challenge = Challenge(card);
        return Send(card, SecuredCommand(
                              {challenge, BlockString(PinChangeData(oldPin, newPin)), spoilMac}));
    }

    std::string Verify(const std::string& pin) const { return VerifyCommand(0x82, HexOf(pin)); }

    std::unique_ptr<CardEmulator> Card() const { return MakeCard(profile_); }

    TestCardProfile profile_{GetParam()};
};

TEST_P(SecuredPinChange, BuildsTheCommandOfThreeBlocksAndAMac) {
    auto card = Card();
    const std::vector<uint8_t> command =
        SecuredCommand({Challenge(*card), BlockString(PinChangeData("1234567", "abc"))});
    ASSERT_EQ(command.size(), 33u);
    EXPECT_EQ(platform::ToHex(command.data(), 5), "845E01821C");
}

TEST_P(SecuredPinChange, AcceptsARightMacAndChangesThePin) {
    auto card = Card();
    EXPECT_EQ(Change(*card, "1234567", "abc"), "9000");
    EXPECT_EQ(Exchange(*card, Verify("abc")), "9000");
    EXPECT_EQ(Exchange(*card, Verify("1234567")), "63C2");
    card->Reset();
    EXPECT_EQ(Exchange(*card, Verify("abc")), "9000");
}

TEST_P(SecuredPinChange, RefusesAWrongMacAndKeepsThePin) {
    auto card = Card();
    EXPECT_EQ(Change(*card, "1234567", "abc", true), "6988");
    EXPECT_EQ(Exchange(*card, Verify("abc")), "63C2");
    EXPECT_EQ(Exchange(*card, Verify("1234567")), "9000");
}

TEST_P(SecuredPinChange, UsesEachChallengeOnce) {
    auto card = Card();
    const std::vector<uint8_t> blocks = BlockString(PinChangeData("1234567", "abc"));
    const std::vector<uint8_t> challenge = Challenge(*card);
    const std::vector<uint8_t> command = SecuredCommand({challenge, blocks});
    EXPECT_EQ(Send(*card, command), "9000");
    EXPECT_EQ(Send(*card, command), "6988") << "replayed";

    const std::vector<uint8_t> first = Challenge(*card);
    Challenge(*card);
    EXPECT_EQ(Send(*card, SecuredCommand({first, blocks})), "6988") << "an older challenge";

    auto fresh = Card();
    EXPECT_EQ(Send(*fresh, command), "6988") << "no challenge at all";
    const std::vector<uint8_t> beforeReset = Challenge(*fresh);
    fresh->Reset();
    EXPECT_EQ(Send(*fresh, SecuredCommand({beforeReset, blocks})), "6988") << "after a reset";
    Challenge(*fresh, "04");
    EXPECT_EQ(Send(*fresh, SecuredCommand({beforeReset, blocks})), "6988")
        << "a challenge of 4 bytes";
}

TEST_P(SecuredPinChange, TakesTheFirstEightBytesOfALongerChallenge) {
    auto card = Card();
    const std::vector<uint8_t> challenge = Challenge(*card, "10");
    ASSERT_EQ(challenge.size(), 16u);
    EXPECT_EQ(Send(*card, SecuredCommand({challenge, BlockString(PinChangeData("1234567", "x"))})),
              "9000");
    EXPECT_EQ(Exchange(*card, Verify("x")), "9000");
}

TEST_P(SecuredPinChange, CountsAWrongOldPin) {
    auto card = Card();
    EXPECT_EQ(Change(*card, "7654321", "abc"), "63C2");
    EXPECT_EQ(Change(*card, "7654321", "abc"), "63C1");
    EXPECT_EQ(Change(*card, "7654321", "abc"), "6983");
    EXPECT_EQ(Change(*card, "1234567", "abc"), "6983");
    EXPECT_EQ(Exchange(*card, Verify("1234567")), "6983");
}

TEST_P(SecuredPinChange, RefusesBadContentBehindARightMac) {
    const std::vector<uint8_t> changeData = PinChangeData("1234567", "abc");
    const std::vector<uint8_t> shortData(changeData.begin(), changeData.begin() + 15);
    std::vector<uint8_t> lengthBeyond = BlockString(changeData);
    lengthBeyond[0] = 0x20;
    const struct {
        const char* what;
        std::vector<uint8_t> blocks;
        const char* answer;
    } cases[] = {
        {"15 data bytes", BlockString(shortData), "6700"},
        {"no 80 behind the data", BlockString(changeData, 0x81), "6988"},
        {"a length beyond the blocks", lengthBeyond, "6988"},
        {"a whole block of padding",
         [&] {
             std::vector<uint8_t> blocks = BlockString(changeData);
             blocks.insert(blocks.end(), {0, 0, 0, 0, 0, 0, 0, 0});
             return blocks;
         }(),
         "6988"},
    };
    for (const auto& c : cases) {
        auto card = Card();
        EXPECT_EQ(Send(*card, SecuredCommand({Challenge(*card), c.blocks})), c.answer) << c.what;
        EXPECT_EQ(Exchange(*card, Verify("1234567")), "9000") << c.what;
    }
}

TEST_P(SecuredPinChange, RefusesMalformedCommands) {
    auto card = Card();
    std::vector<uint8_t> command =
        SecuredCommand({Challenge(*card), BlockString(PinChangeData("1234567", "abc"))});
    std::vector<uint8_t> wrongP2 = command;
    wrongP2[3] = 0x83;
    std::vector<uint8_t> shortMac(command.begin(), command.end() - 1);
    shortMac[4] = 0x1B;
    std::vector<uint8_t> plainClass = command;
    plainClass[0] = 0x80;
    EXPECT_EQ(Send(*card, wrongP2), "6A86");
    EXPECT_EQ(Send(*card, shortMac), "6700");
    EXPECT_EQ(Send(*card, plainClass), "6E00");
    EXPECT_EQ(Send(*card, command), "9000") << "the challenge is still there";
}

TEST_P(SecuredPinChange, NeedsTheCardKey) {
    TestCardProfile noKey(GetParam(), {.withChangeKey = false});
    auto card = MakeCard(noKey);
    EXPECT_EQ(Change(*card, "1234567", "abc"), "6A88");
}

INSTANTIATE_TEST_SUITE_P(Families, SecuredPinChange,
                         testing::Values(CardFamily::Cos300, CardFamily::Cos400,
                                         CardFamily::Cos600),
                         [](const auto& family) { return FamilyTestName(family.param); });

TEST(SecuredPinChangeGeneric, IsNotAGenericCommand) {
    TestCardProfile profile(CardFamily::Generic);
    auto card = MakeCard(profile);
    Exchange(*card, "0084000008");
    EXPECT_EQ(Exchange(*card, "845E01821C" + std::string(56, '0')), "6D00");
}

}  // namespace
}  // namespace emu
