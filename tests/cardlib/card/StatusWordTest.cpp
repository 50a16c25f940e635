// SPDX-License-Identifier: Apache-2.0
// How each operation turns the card's status words into result codes, and
// what it makes of answers of the wrong length: the card answers as
// scripted, everything else goes to the emulated card as usual.
#include <gtest/gtest.h>

#include "CardOnReader.h"
#include "card/CosCard300.h"
#include "card/CosDescriptor.h"
#include "common/ErrorCodes.h"

namespace cardtest {
namespace {

namespace err = vk::err;

const Bytes kPin = FromText("12345678");
const Bytes kDigest(20, 0x3C);
const Bytes kBlock(128, 0x42);

int CheckCard(vk::CosCard& card) { return card.CheckCard(); }
int VerifyPin(vk::CosCard& card) { return card.VerifyPin(kPin.data(), 8); }
int ChangePin(vk::CosCard& card) { return card.ChangePin(kPin.data(), kPin.data()); }
int GetRandom(vk::CosCard& card) {
    std::uint8_t random[32];
    return card.GetRandom(random, sizeof random);
}
int SelectSigningCert(vk::CosCard& card) { return card.SelectFile(card.Descriptor().fileTable[2]); }
int ReadSigningCert(vk::CosCard& card) {
    std::uint8_t certificate[2048];
    std::uint32_t length = sizeof certificate;
    return card.ReadSigningCert(certificate, &length);
}
int ReadCertId(vk::CosCard& card) {
    std::uint8_t id[200];
    std::uint32_t length = sizeof id;
    return card.ReadCertId(id, &length);
}
int GetCardInfo(vk::CosCard& card) {
    std::uint8_t info[200];
    std::uint32_t length = sizeof info;
    return card.GetCardInfo(info, &length);
}
int SignHash(vk::CosCard& card) {
    std::uint8_t signature[128];
    std::uint32_t length = sizeof signature;
    return card.SignHash(kDigest.data(), 20, signature, &length, kPin.data());
}
int PrivateKeyDecrypt(vk::CosCard& card) {
    std::uint8_t plain[128];
    std::uint32_t length = sizeof plain;
    return card.PrivateKeyDecrypt(kBlock.data(), 128, plain, &length);
}
int PrivateKeySelector1(vk::CosCard& card) {
    std::uint8_t plain[128];
    std::uint32_t length = sizeof plain;
    if (int rc = card.VerifyBuiltInPin(); rc != err::kOk) return rc;
    return card.PrivateKeyOperation(1, kBlock.data(), 128, plain, &length);
}
int SendSecure(vk::CosCard& card) {
    const std::uint8_t key[8] = {};
    return card.SendSecure("845E018210", key, kPin.data(), 8);
}

struct StatusCase {
    const char* name;
    const char* prefix300;  // command prefix the card answers as scripted; null: no case
    const char* prefixGeneric;
    const char* answer;  // hex, data and status word
    int (*operation)(vk::CosCard& card);
    int expected300;
    int expectedGeneric;
};

const std::string k128Bytes(256, '1');

const StatusCase kCases[] = {
    // Built-in PIN.
    {"BuiltInPinNoCard", "0020008A", "00200004", "6200", CheckCard, err::kCardAbsent,
     err::kCardAbsent},
    {"BuiltInPinRefused", "0020008A", "00200004", "6A88", CheckCard, err::kCardInvalid,
     err::kCardInvalid},
    {"BuiltInPinAnswerWithoutStatus", "0020008A", "00200004", "90", CheckCard, err::kCardInvalid,
     err::kCardInvalid},
    // User PIN: the low four bits of any other answer are the retry count.
    {"UserPinTwoTriesLeft", "00200082", "00200001", "63C2", VerifyPin, err::kPinWrong + 2,
     err::kPinWrong + 2},
    {"UserPinCountCappedAt9", "00200082", "00200001", "63CF", VerifyPin, err::kPinWrong + 9,
     err::kPinWrong + 9},
    {"UserPinOtherRefusal", "00200082", "00200001", "6A80", VerifyPin, err::kPinWrong,
     err::kPinWrong},
    {"UserPinBlocked", "00200082", "00200001", "6983", VerifyPin, err::kPinLocked, err::kPinLocked},
    {"UserPinAfterBuiltInRefused", "0020008A", "00200004", "6300", VerifyPin, err::kCardInvalid,
     err::kCardInvalid},
    // GET CHALLENGE.
    {"ChallengeNoCard", "00840000", "00840000", "6200", GetRandom, err::kCardAbsent,
     err::kCardAbsent},
    {"ChallengeRefused", "00840000", "00840000", "6D00", GetRandom, err::kGetRandomFailed,
     err::kGetRandomFailed},
    {"ChallengeTooShort", "00840000", "00840000", "01020304050607089000", GetRandom,
     err::kGetRandomFailed, err::kGetRandomFailed},
    {"SessionChallengeNoCard", "0084000008", nullptr, "6200", SendSecure, err::kCardAbsent, 0},
    {"SessionChallengeRefused", "0084000008", nullptr, "6A86", SendSecure, err::kGetRandomFailed,
     0},
    {"SessionChallengeTooShort", "0084000008", nullptr, "01029000", SendSecure,
     err::kGetRandomFailed, 0},
    // SELECT FILE: 61xx is success.
    {"SelectNotFound", "00A4", "00A4", "6A82", SelectSigningCert, err::kSelectUserInfoFailed,
     err::kSelectUserInfoFailed},
    {"SelectWithBytesWaiting", "00A4", "00A4", "6110", SelectSigningCert, err::kOk, err::kOk},
    {"CertIdSelectNotFound", "00A4", "00A4", "6A82", ReadCertId, err::kSelectUserInfoFailed,
     err::kSelectUserInfoFailed},
    // Reads.
    {"ReadShortAnswer", "00B00000", "00B00000", "01029000", ReadSigningCert, err::kReadCardFailed,
     err::kReadCardFailed},
    {"ReadRefused", "00B0", "00B0", "6982", ReadSigningCert, err::kReadCardFailed,
     err::kReadCardFailed},
    {"CertIdLengthRefused", "00B0000001", "00B0000001", "6A82", ReadCertId, err::kReadCardFailed,
     err::kCardStateFailed},
    {"CertIdLengthTwoBytes", "00B0000001", "00B0000001", "14149000", ReadCertId,
     err::kReadCardFailed, err::kCardStateFailed},
    {"CertIdBodyShort", "00B00001", "00B00000", "149000", ReadCertId, err::kReadCardFailed,
     err::kCardStateFailed},
    {"CardInfoLengthRefused", "00B0000001", nullptr, "6A82", GetCardInfo, err::kReadCardFailed, 0},
    {"CardInfoSelectRefused", "00A4", nullptr, "6A82", GetCardInfo, err::kSelectUserInfoFailed, 0},
    // PIN change: 63Cx carries the retry count.
    {"ChangePinOneTryLeft", "845E", "8024", "63C1", ChangePin, err::kPinChangeFailed + 1,
     err::kPinChangeFailed + 1},
    {"ChangePinOtherRefusal", "845E", "8024", "6A80", ChangePin, err::kPinChangeFailed,
     err::kPinChangeFailed},
    {"ChangePinBlocked", "845E", "8024", "6983", ChangePin, err::kPinLocked, err::kPinLocked},
    // The 300 family's secured exchange fails with codes of its own.
    {"ChangePinChallengeRefused", "0084000008", nullptr, "6D00", ChangePin, err::kGetRandomFailed,
     0},
    {"ChangePinChallengeNoCard", "0084000008", nullptr, "6200", ChangePin, err::kCardAbsent, 0},
    {"ChangePinBuiltInRefused", "0020008A", "00200004", "6200", ChangePin, err::kCardAbsent,
     err::kCardAbsent},
    // Signing.
    {"SignRefused", "80F2", "80C2", "6985", SignHash, err::kSignFailed, err::kSignFailed},
    {"SignFiveBytes", "80F2", "80C2", "01020304059000", SignHash, err::kSignFailed,
     err::kSignFailed},
    {"SignAfterWrongPin", "00200082", "00200001", "63C1", SignHash, err::kPinWrong + 1,
     err::kPinWrong + 1},
    // Private-key operations.
    {"PrivateKeyRefused", "80F8", "80C8", "6A80", PrivateKeyDecrypt, err::kRsaDecryptFailed,
     err::kRsaDecryptFailed},
    {"PrivateKeyShortAnswer", "80F8", nullptr, "00029000", PrivateKeyDecrypt,
     err::kRsaDecryptFailed, 0},
    {"PrivateKeyBlockNotPadded", "80F8", nullptr, nullptr, PrivateKeyDecrypt,
     err::kRsaDecryptFailed, 0},
    {"PrivateKeySelector1Short", "80F88300", "80CE", "01020304059000", PrivateKeySelector1,
     err::kRsaDecryptFailed, err::kRsaDecryptFailed},
    {"PrivateKeyAfterBuiltInRefused", "0020008A", nullptr, "6A88", PrivateKeyDecrypt,
     err::kCardInvalid, 0},
};

class StatusWords : public CardOnReader {};

TEST_P(StatusWords, MapToTheOperationsCodes) {
    const bool family300 = Is300Family(spot().family);
    for (const StatusCase& c : kCases) {
        const char* prefix = family300 ? c.prefix300 : c.prefixGeneric;
        if (prefix == nullptr) continue;
        ASSERT_TRUE(Control("clear"));
        // 128 bytes that are no padded block, in either byte order.
        const std::string answer = c.answer != nullptr ? c.answer : k128Bytes + "9000";
        Script(prefix, answer);
        EXPECT_EQ(c.operation(card()), family300 ? c.expected300 : c.expectedGeneric) << c.name;
    }
}

TEST_P(StatusWords, ExactLengthReadPassesWrongLengthUp) {
    Script("00B0000080", "6C10", 1);
    std::uint8_t certificate[2048];
    std::uint32_t length = sizeof certificate;
    const int rc = card().ReadSigningCert(certificate, &length);
    if (ReadsUntilEnd(spot().family)) {
        // The 300 and 400 read until 6Cxx: here the file seems to end after 16 bytes.
        EXPECT_EQ(rc, err::kOk);
        EXPECT_EQ(length, 16u);
        EXPECT_EQ(History().back(), "00B0000010");
    } else {
        EXPECT_EQ(rc, 0x6C10);
    }
}

TEST_P(StatusWords, DerHeaderLongerThanTheCapacity) {
    if (ReadsUntilEnd(spot().family)) GTEST_SKIP() << "reads no DER header";
    Script("00B0000004", "30820FFF9000");
    std::uint8_t certificate[2048];
    std::uint32_t length = sizeof certificate;
    EXPECT_EQ(card().ReadSigningCert(certificate, &length), err::kCardBufferTooSmall);
    EXPECT_EQ(History().back(), "00B0000004");  // nothing read after the header
}

TEST_P(StatusWords, FileLongerThanTheCapacity) {
    std::uint8_t certificate[2048];
    std::uint32_t length = 500;
    EXPECT_EQ(card().ReadSigningCert(certificate, &length), err::kCardBufferTooSmall);
}

INSTANTIATE_TEST_SUITE_P(Card, StatusWords, ::testing::ValuesIn(OneSpotPerClass()), SpotName());

}  // namespace
}  // namespace cardtest
