// SPDX-License-Identifier: Apache-2.0
// PINs, card files and records through the exports, for every card family
// over PC/SC and over the simulated drivers.
#include <unistd.h>

#include <cstring>
#include <fstream>

#include "CardExportsSupport.h"

namespace {

using test::Bytes;
using test::CardExports;

constexpr char kUserPin[] = "12345678";

struct Family {
    const char* profile;
    bool hasCardInfo;
    bool securedPinChange;
};

const Family kFamilies[] = {
    {"card300", true, true},     {"card400", true, true},   {"card600-950", true, true},
    {"card600-900", true, true}, {"generic", false, false},
};

// Opens the family's card in the first plain PC/SC reader.
class EveryFamily : public CardExports, public ::testing::WithParamInterface<Family> {
  protected:
    void SetUp() override {
        InsertFresh(0, std::string(GetParam().profile) + ".ini");
        ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    }
    std::string Profile() const { return GetParam().profile; }
};

TEST_P(EveryFamily, VerifyPinCountsDownAndBlocks) {
    EXPECT_EQ(vkVerifyPassWD(kUserPin, 8), 0);
    EXPECT_EQ(vkVerifyPassWD("00000000", 8), 51032);
    EXPECT_EQ(vkVerifyPassWD("00000000", 8), 51031);
    EXPECT_EQ(vkVerifyPassWD(kUserPin, 8), 0);  // a right PIN fills the counter again
    EXPECT_EQ(vkVerifyPassWD("00000000", 8), 51032);
    EXPECT_EQ(vkVerifyPassWD("00000000", 8), 51031);
    EXPECT_EQ(vkVerifyPassWD("00000000", 8), 51080);
    EXPECT_EQ(vkVerifyPassWD(kUserPin, 8), 51080);
}

TEST_P(EveryFamily, ChangePinThenVerifyTheNewOne) {
    ClearHistory(0);
    EXPECT_EQ(vkChangePassWD(kUserPin, "87654321"), 0);
    const std::vector<std::string> sent = History(0);
    ASSERT_FALSE(sent.empty());
    if (GetParam().securedPinChange) {
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(sent[sent.size() - 2], "0084000008");
        EXPECT_EQ(sent.back().substr(0, 10), "845E01821C");
        EXPECT_EQ(sent.back().size(), 66u);  // 33 bytes
    } else {
        EXPECT_EQ(sent.back(), "8024000110" + std::string("3132333435363738") + "3837363534333231");
    }
    EXPECT_EQ(vkVerifyPassWD("87654321", 8), 0);
    EXPECT_EQ(vkVerifyPassWD(kUserPin, 8), 51032);
    EXPECT_EQ(vkChangePassWD("00000000", "11111111"), 51101);
}

TEST_P(EveryFamily, CertificatesAndRecords) {
    const Bytes signCert = test::ReadFileBytes(test::Fixture(Profile() + "-sign.der"));
    const Bytes encCert = test::ReadFileBytes(test::Fixture(Profile() + "-enc.der"));
    unsigned char buffer[4096];
    unsigned length = sizeof buffer;
    ASSERT_EQ(vkGetUserCert(buffer, &length), 0);
    EXPECT_EQ(Bytes(buffer, buffer + length), signCert);

    // The second read is answered from the cache.
    ClearHistory(0);
    length = sizeof buffer;
    ASSERT_EQ(vkGetUserCert(buffer, &length), 0);
    EXPECT_TRUE(History(0).empty());
    length = 10;
    EXPECT_EQ(vkGetUserCert(buffer, &length), 53020);

    int intLength = sizeof buffer;
    ASSERT_EQ(vkGetUserEnvCert(buffer, &intLength), 0);
    EXPECT_EQ(Bytes(buffer, buffer + intLength), encCert);

    const Bytes record = test::ReadFileBytes(test::Fixture(Profile() + "-certid.bin"));
    ASSERT_FALSE(record.empty());
    char certId[256];
    intLength = sizeof certId;
    ASSERT_EQ(vkGetCertIDFromCard(certId, &intLength), 0);
    EXPECT_EQ(std::string(certId, intLength), std::string(record.begin() + 1, record.end()));

    char info[512];
    intLength = sizeof info;
    const int rc = vkGetCardInfoFromCard(info, &intLength);
    if (GetParam().hasCardInfo) {
        ASSERT_EQ(rc, 0);
        const std::string text(info, intLength);
        std::size_t separators = 0;
        for (std::size_t p = text.find("||"); p != std::string::npos; p = text.find("||", p + 2)) {
            ++separators;
        }
        EXPECT_EQ(separators, 12u) << text;
    } else {
        EXPECT_EQ(rc, 51020);
    }
}

TEST_P(EveryFamily, SignatureVerifiesWithTheCertificate) {
    const Bytes signCert = test::ReadFileBytes(test::Fixture(Profile() + "-sign.der"));
    const std::string text = "declaration 2026-12 of enterprise 4711";
    const Bytes data(text.begin(), text.end());
    int rc = -1;
    const Bytes signature = test::CardSignature(data, kUserPin, &rc);
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(signature.size(), 128u);
    EXPECT_TRUE(test::VerifiesWithCertificate(signCert, data, signature.data(), signature.size()));
    EXPECT_TRUE(test::CardSignature(data, "00000000", &rc).empty());
    EXPECT_EQ(rc, 51032);
}

TEST_P(EveryFamily, SymmetricOperationsAreNotSupported) {
    unsigned char block[16] = {};
    EXPECT_EQ(vkSymEncrypt(block, block, block, 16), 51730);
    EXPECT_EQ(vkSymDecrypt(block, block, block, 16), 51730);
}

INSTANTIATE_TEST_SUITE_P(Cards, EveryFamily, ::testing::ValuesIn(kFamilies),
                         [](const ::testing::TestParamInfo<Family>& param) {
                             std::string name = param.param.profile;
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

TEST_F(CardExports, RandomNumbersComeInChallengesOf16) {
    InsertFresh(0, "card300.ini");
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    const struct {
        int length;
        std::size_t commands;
    } cases[] = {{16, 1}, {17, 2}, {20, 2}, {33, 3}};
    for (const auto& c : cases) {
        ClearHistory(0);
        unsigned char random[64] = {};
        ASSERT_EQ(vkGetRandNum(random, c.length), 0);
        const std::vector<std::string> sent = History(0);
        EXPECT_EQ(sent.size(), c.commands) << c.length;
        for (const std::string& apdu : sent) EXPECT_EQ(apdu, "0084000010");
    }
}

TEST_F(CardExports, MultiSignatureJoinsBase64Signatures) {
    InsertFresh(0, "generic.ini");
    ASSERT_EQ(vkOpenCpuCard(VK_READER_PCSC, 1), 0);
    const Bytes signCert = test::ReadFileBytes(test::Fixture("generic-sign.der"));
    char out[400];
    unsigned length = 346;
    const unsigned char data[] = "a|b";
    ASSERT_EQ(vkSignMultiData(data, 3, out, &length, "|", 1, kUserPin, 1), 0);
    ASSERT_EQ(length, 345u);
    EXPECT_EQ(out[172], '|');
    EXPECT_EQ(out[345], '\0');
    for (int item = 0; item < 2; ++item) {
        unsigned char signature[128];
        unsigned signatureLength = sizeof signature;
        ASSERT_EQ(vkDecodePEM(out + item * 173, 172, signature, &signatureLength), 0);
        const Bytes itemData = {static_cast<unsigned char>(item == 0 ? 'a' : 'b')};
        EXPECT_TRUE(test::VerifiesWithCertificate(signCert, itemData, signature, 128));
    }

    const struct {
        const char* data;
        int separatorLength;
        int code;
    } failures[] = {{"a||b", 1, 53000}, {"a|", 1, 53000}, {"a", 2, 53000}};
    for (const auto& f : failures) {
        length = sizeof out;
        EXPECT_EQ(vkSignMultiData(reinterpret_cast<const unsigned char*>(f.data),
                                  static_cast<int>(std::strlen(f.data)), out, &length, "||",
                                  f.separatorLength, kUserPin, 1),
                  f.code)
            << f.data;
    }
    // A separator at the very start is no split point: one item of 2 bytes.
    length = sizeof out;
    ASSERT_EQ(vkSignMultiData(reinterpret_cast<const unsigned char*>("|a"), 2, out, &length, "|", 1,
                              kUserPin, 1),
              0);
    EXPECT_EQ(length, 172u);
}

// The same card over the simulated drivers: a driver reader of the maker's
// library holds a personalised card.
TEST_F(CardExports, DriverReadersServePersonalisedCards) {
    const test::ScopedSimDrivers drivers("[VeskaReader]\nKM4101 = " + test::Fixture("card300.ini") +
                                         "\nHBX1 = " + test::Fixture("generic.ini") +
                                         "\n[usbcrw]\nCOM1 = " + test::Fixture("card400.ini") +
                                         "\n");
    const struct {
        int type;
        const char* profile;
    } cases[] = {
        {VK_READER_KM410, "card300"}, {VK_READER_HBX, "generic"}, {VK_READER_USB, "card400"}};
    for (const auto& c : cases) {
        ASSERT_EQ(vkOpenCpuCard(c.type, 1), 0) << c.type;
        EXPECT_EQ(vkVerifyPassWD(kUserPin, 8), 0);
        const Bytes signCert =
            test::ReadFileBytes(test::Fixture(std::string(c.profile) + "-sign.der"));
        const Bytes data = {'x', 'y', 'z'};
        unsigned char signature[128];
        unsigned length = sizeof signature;
        ASSERT_EQ(vkSignData(data.data(), 3, signature, &length, kUserPin), 0) << c.type;
        EXPECT_TRUE(test::VerifiesWithCertificate(signCert, data, signature, length)) << c.type;
        EXPECT_EQ(vkCloseCpuCard(), 0);
    }
}

}  // namespace
